#include "ui/design/wholepaste.h"

#include "core/platform/utf8text.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>

namespace talvo {

namespace {

class WholePaste : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste))
            return false;
        auto *edit = qobject_cast<QLineEdit *>(watched);
        if (!edit || edit->isReadOnly())
            return false;
        // As the field's own paste does: nothing to insert leaves a selection standing.
        const QString text = pastedText(QGuiApplication::clipboard()->mimeData());
        if (!text.isEmpty() || edit->hasSelectedText())
            edit->insert(text);
        event->accept();
        return true;
    }
};

} // namespace

QString pastedText(const QMimeData *data)
{
    if (!data)
        return {};
    for (const QString &format : {QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("text/plain")}) {
        if (!data->hasFormat(format))
            continue;
        const QByteArray bytes = data->data(format);
        if (!bytes.isEmpty())
            return textFromUtf8(bytes);
    }
    return data->text();
}

void keepWholePastes(QLineEdit *edit) { edit->installEventFilter(new WholePaste(edit)); }

} // namespace talvo
