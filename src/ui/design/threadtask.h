#pragma once

// The chip of one task in a conversation's thread or on its task page: the agent's mark,
// the title, a status line (mark, agent, account, the Mac it runs on, the repository), the
// task's outcome lines, its badge and a chevron. A click or Return opens the task; its menu
// (right click or the menu key) opens it or, while it is queued or running and the caller
// can stop it, stops it.

#include "core/records/job.h"
#include "core/records/workmark.h"
#include "ui/design/controlbutton.h"
#include "ui/design/ownground.h"

#include <QVariantAnimation>

#include <functional>
#include <optional>

class QMenu;

namespace talvo {

class FadeTruncated;
class JobCardLines;
class WorkMarkView;

class ThreadTask : public ControlButton
{
    Q_OBJECT
public:
    static constexpr int radius = 14;

    // Without `stop` the chip offers no "Stop".
    ThreadTask(const Job &job, const QString &account, const std::optional<QString> &on, std::function<void()> open,
               std::function<void()> stop = {}, QWidget *parent = nullptr);

    void setJob(const Job &job, const QString &account, const std::optional<QString> &on);
    // The flat colour the chip stands on: its moving mark and progress line then paint the
    // chip's own fill over it under themselves.
    void setGround(Ground ground);
    const Job &job() const { return m_job; }
    WorkMark mark() const { return m_mark; }
    QString statusLine() const;
    // The chip's word for a mark: "Running" for work in progress.
    static QString word(WorkMark mark);

    // The menu as it stands now; the caller owns it.
    QMenu *makeMenu();
    JobCardLines *lines() const { return m_lines; }
    bool isHovering() const { return m_hovering; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void refresh();
    void setHovering(bool hovering);
    // The chip's fill, between its quiet and its hovered colour.
    QColor fill() const;

    Job m_job;
    QString m_account;
    std::optional<QString> m_on;
    WorkMark m_mark = WorkMark::queued;
    std::function<void()> m_open;
    std::function<void()> m_stop;
    bool m_hovering = false;
    qreal m_hover = 0; // 0 quiet, 1 hovered
    QVariantAnimation m_hoverMotion;
    FadeTruncated *m_title;
    FadeTruncated *m_status;
    JobCardLines *m_lines;
    WorkMarkView *m_badge;
    Ground m_under;
};

} // namespace talvo
