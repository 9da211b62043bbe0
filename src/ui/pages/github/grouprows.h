#pragma once

// The least rows of a work group's page, standing in where the window gives no maker of its
// own: a task as its title and status that opens its page, a watch notice as its title and
// words, an upcoming routine as its name and repository.

#include "core/models/grouppanemodel.h"
#include "ui/design/controlbutton.h"

#include <functional>

namespace talvo {

class PlainGroupRow : public ControlButton
{
    Q_OBJECT
public:
    // Without `open` the row takes no clicks and no focus.
    PlainGroupRow(QString title, QString detail, std::function<void()> open, QWidget *parent = nullptr);

    static PlainGroupRow *forTask(const GroupTask &task, std::function<void()> open);
    static PlainGroupRow *forNotice(const WatchNotice &notice);
    static PlainGroupRow *forRoutine(const RunnerRoutine &routine);

    const QString &title() const { return m_title; }
    const QString &detail() const { return m_detail; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    QString m_detail;
};

} // namespace talvo
