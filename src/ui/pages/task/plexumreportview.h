#pragma once

// What a job did with Plexum: a column of plain-text lines by their kind (a warning, the
// details, the gaps under their heading, whether the gaps were sent), and the task page's
// section that shows it while the job's extras carry a report worth showing.

#include "core/feed/feedview.h"
#include "core/records/watch/plexumjobreport.h"

#include <QList>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace talvo {

class PlexumReportView : public QWidget
{
    Q_OBJECT
public:
    explicit PlexumReportView(const PlexumJobReport &report = {}, QWidget *parent = nullptr);

    // Lines of the same kinds keep their labels and take the new words.
    void setReport(const PlexumJobReport &report);
    const QList<PlexumReportRow> &rows() const { return m_rows; }
    QList<QLabel *> labels() const { return m_labels; }

private:
    QLabel *makeLabel(const PlexumReportRow &row);

    QVBoxLayout *m_column;
    QList<PlexumReportRow> m_rows;
    QList<QLabel *> m_labels;
};

// "Plexum" and the job's report, shown only while the job's report says something.
class PlexumSection : public QWidget
{
    Q_OBJECT
public:
    explicit PlexumSection(FeedView feed, QWidget *parent = nullptr);

    void setJob(std::optional<QString> job);
    PlexumReportView *view() const { return m_view; }

private:
    void refresh();

    FeedView m_feed;
    std::optional<QString> m_job;
    PlexumReportView *m_view;
};

} // namespace talvo
