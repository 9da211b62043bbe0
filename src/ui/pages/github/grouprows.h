#pragma once

// The least row of a task on a work group's page, standing in where the window gives no maker
// of its own: the task's title and status, opening its page.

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
