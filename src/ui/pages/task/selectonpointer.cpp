/*
 * Gives a label the text cursor at once, but makes its text selectable only on the first Enter
 * event, through an event filter that is the label's child and then removes itself.
 */
#include "ui/pages/task/selectonpointer.h"

#include <QEvent>
#include <QLabel>

namespace talvo {

namespace {

class SelectOnPointer : public QObject
{
public:
    explicit SelectOnPointer(QLabel *label)
        : QObject(label)
    {
        label->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Enter) {
            static_cast<QLabel *>(watched)->setTextInteractionFlags(Qt::TextSelectableByMouse);
            watched->removeEventFilter(this);
            // Deferred, because this object's own eventFilter is still running.
            deleteLater();
        }
        return false;
    }
};

} // namespace

void selectOnPointer(QLabel *label)
{
    label->setCursor(Qt::IBeamCursor);
    new SelectOnPointer(label);
}

} // namespace talvo
