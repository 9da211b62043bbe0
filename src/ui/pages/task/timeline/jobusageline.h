#pragma once

// What a job cost and how much of its account's 5-hour and weekly windows it took: a
// headline of tokens, cost and account, then one row per window with a bar whose bright
// part is this job's share.

#include "core/composer/usage.h"
#include "core/records/transcript/jobfacts.h"
#include "core/records/transcript/timelinemodel.h"

#include <QWidget>

class QVBoxLayout;

namespace talvo {

class CenteredFlow;
class TextBlock;

class JobUsageLine : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal barWidth = 72;

    struct WindowRow
    {
        QString label;
        double used = 0; // percent, 0 … 100
        std::optional<double> job; // percent, 0 … used
        TextRuns text; // "62% · this job ≈ 4%"
        QString spoken; // "5-hour: 62% used, 4% by this job"
        bool operator==(const WindowRow &) const = default;
    };
    struct Bar
    {
        qreal job = 0; // the bright part's width
        qreal rest = 0; // the dim part's width after it
        bool operator==(const Bar &) const = default;
    };

    // "1.2M tokens · $3.40 at API prices, covered by your plan · Work"; none when empty.
    static std::optional<TextRuns> headline(const std::optional<JobUsage> &usage,
                                            const std::optional<Usage::Snapshot> &account);
    static QList<WindowRow> windowRows(const std::optional<WindowShare> &share,
                                       const std::optional<Usage::Snapshot> &account, bool done);
    // `used` is the account's fraction (0 … 1), `job` the job's percent points.
    static WindowRow windowRow(const QString &label, double used, const std::optional<double> &job, bool done);
    static Bar bar(double used, const std::optional<double> &job);

    explicit JobUsageLine(QWidget *parent = nullptr);
    void setValues(const std::optional<JobUsage> &usage, const std::optional<WindowShare> &share,
                   const std::optional<Usage::Snapshot> &account, bool done);

    QString headlineText() const;
    QList<QWidget *> rowViews() const;

private:
    TextBlock *m_headline = nullptr; // made with the first headline
    QVBoxLayout *m_column;
    CenteredFlow *m_rows;
    QList<WindowRow> m_shown;
};

} // namespace talvo
