#pragma once

// One stage of the job timeline: the rail (mark and dotted line) and the stage's words and
// box. It shows a StageRow and changes in place when given the next one of its stage.

#include "core/records/transcript/timelinemodel.h"

#include <QUrl>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace talvo {

class ActivityGroups;
class CheckRows;
class CountChips;
class DottedLine;
class FactRow;
class FigureLabel;
class Sheen;
class StageBox;
class TextBlock;
class TextButton;
class TimelineMark;
class WentOut;

class StageRowView : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void()> onSession; // none: the tool counts are plain
        std::function<void(const QUrl &)> open;
    };

    StageRowView(const StageRow &row, const QDateTime &now, Actions actions, QWidget *parent = nullptr);

    void setRow(const StageRow &row, const QDateTime &now);
    // A tick: only the times change.
    void setNow(const QDateTime &now);
    void setActions(Actions actions);

    const StageRow &row() const { return m_row; }
    QString titleText() const;
    bool titleSweeps() const;
    QString timeText() const;
    QString detailText() const;
    QString noteText() const;
    QString reasonText() const;
    QString liveStepText() const;
    TextButton *mergeLink() const { return m_merge; }
    TextButton *summaryButton() const { return m_summary; }
    StageBox *box() const { return m_box; }
    ActivityGroups *groups() const { return m_groups; }
    CountChips *chips() const { return m_chips; }
    CheckRows *checks() const { return m_checks; }
    QList<FactRow *> publishRows() const;
    TimelineMark *mark() const { return m_mark; }
    DottedLine *rail() const { return m_rail; }

private:
    void applyBox(const QDateTime &now);
    void clearBox();

    StageRow m_row;
    Actions m_actions;
    TimelineMark *m_mark;
    DottedLine *m_rail;
    QWidget *m_railColumn;
    QVBoxLayout *m_content;
    QLabel *m_title;
    Sheen *m_titleSheen;
    FigureLabel *m_time;
    Sheen *m_liveStep;
    TextButton *m_merge;
    TextBlock *m_detail = nullptr; // made with the first detail
    QLabel *m_note;
    QLabel *m_reason;
    StageBox *m_box = nullptr;
    StageRow::Box m_boxKind = StageRow::Box::none;
    CountChips *m_chips = nullptr;
    ActivityGroups *m_groups = nullptr;
    TextButton *m_summary = nullptr;
    CheckRows *m_checks = nullptr;
    FactRow *m_scan = nullptr;
    WentOut *m_wentOut = nullptr;
};

} // namespace talvo
