#pragma once

// The top of the task page: the agent's mark, the job's title and its age; who runs it where,
// its badge and the permission mode menu; and the lines that say why it waits, how its
// review stands, where it moved from, which routine started it and whose pull requests
// touch the same code. A mode that did not take says why on the page's problem line, under
// its column. The age moves on the shared clock's half-minute tick while on screen.

#include "core/app/taskpagerules.h"
#include "ui/design/animationclock.h"
#include "ui/design/onscreen.h"

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace talvo {

class AgentMark;
class ModeMenu;

class TaskHeader : public QWidget
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    explicit TaskHeader(QWidget *parent = nullptr);

    // `age` gives the age text at a time; the header keeps it to tick.
    void update(const TaskPageRules::Header &header, const QString &agent, std::function<QString(QDateTime)> age,
                bool busy);
    void setClock(Clock clock) { m_now = std::move(clock); }

    QLabel *titleLabel() const { return m_title; }
    QLabel *ageLabel() const { return m_age; }
    QLabel *whoLabel() const { return m_who; }
    QLabel *badgeLabel() const { return m_badge; }
    ModeMenu *modeMenu() const { return m_mode; }
    QStringList lineTexts() const;
    bool isTicking() const { return m_ageTick.isActive(); }

Q_SIGNALS:
    void modePicked(talvo::RunnerMode mode);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void tick();
    void followClock();

    Clock m_now = [] { return QDateTime::currentDateTimeUtc(); };
    std::function<QString(QDateTime)> m_ageText;
    QString m_agent;
    bool m_failedAge = false;
    // On the timeline's beat, so that the two never read a different minute.
    ClockSubscription m_ageTick{this, AnimationClock::Rate::second, [this] { tick(); }};
    OnScreenWatch m_onScreen{this, [this] { followClock(); }};
    QWidget *m_markSlot;
    AgentMark *m_mark = nullptr;
    QLabel *m_title;
    QLabel *m_age;
    QLabel *m_who;
    QLabel *m_badge;
    ModeMenu *m_mode;
    QVBoxLayout *m_lines;
    QList<QLabel *> m_lineLabels;
};

} // namespace talvo
