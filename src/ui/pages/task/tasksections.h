#pragma once

// The task page's card of sections: Result (with publishing, the report and why either
// failed), the stage
// timeline, Usage, Details, What you asked, Plexum and Follow-ups. Each section is made once
// and shown or hidden; its words change in place.

#include "core/app/taskpagerules.h"
#include "core/composer/usage.h"
#include "core/records/taskfacts.h"

#include <QHash>
#include <QUrl>
#include <QWidget>

class QGridLayout;
class QLabel;
class QVBoxLayout;

namespace talvo {

class JobTimeline;
class JobUsageLine;
class PageSection;
class PillButton;
class PlexumReportView;
class PublishControls;
class TextButton;
class ThreadTask;
class WentOut;

class TaskSections : public QWidget
{
    Q_OBJECT
public:
    struct View
    {
        Job job;
        std::optional<RunnerJobExtras> extras;
        TaskPageRules::Sections plan;
        bool needs = false; // a decision waits on a live job
        std::optional<QString> resultLine;
        QList<TaskFacts::DetailRow> details;
        std::optional<Usage::Snapshot> account;
        TaskPageRules::Publish publish;
        std::optional<QString> action; // the publishing sentence waiting for confirmation
        std::optional<QString> problem; // the page's, shown by the publishing sentence's controls
        bool busy = false;
        QList<std::pair<Job, QString>> followUps; // each with its account's name
        bool hasSession = false;
    };

    explicit TaskSections(QWidget *parent = nullptr);

    void update(const View &view);

    PageSection *resultSection() const { return m_result; }
    PageSection *usageSection() const { return m_usage; }
    PageSection *detailsSection() const { return m_details; }
    PageSection *askedSection() const { return m_asked; }
    PageSection *plexumSection() const { return m_plexum; }
    PageSection *followUpsSection() const { return m_followUps; }
    JobTimeline *timeline() const { return m_timeline; }
    PublishControls *publishControls() const { return m_publishControls; }
    PillButton *readReportButton() const { return m_readReport; }
    TextButton *pullRequestLink() const { return m_pullRequest; }
    TextButton *fullSessionLink() const { return m_fullSession; }
    QLabel *resultLineLabel() const { return m_resultLine; }
    QStringList detailTexts() const;

Q_SIGNALS:
    void sessionRequested();
    void readReportRequested();
    void openJobRequested(const QString &job);
    void linkRequested(const QUrl &url);
    void publishRequested();
    void publishConfirmed(const QString &sentence);
    void publishDeclined();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateResult(const View &view);
    void updateDetails(const View &view);
    void updateAsked(const View &view);
    void updateFollowUps(const View &view);

    QUrl m_pullRequestURL;
    PageSection *m_result;
    QLabel *m_summary;
    QLabel *m_handoffCaption;
    QLabel *m_handoff;
    QLabel *m_resultLine;
    TextButton *m_pullRequest;
    WentOut *m_wentOut;
    QLabel *m_pullRequestError;
    QLabel *m_dismissed;
    PublishControls *m_publishControls;
    PillButton *m_readReport;
    JobTimeline *m_timeline;
    PageSection *m_usage;
    JobUsageLine *m_usageLine;
    PageSection *m_details;
    TextButton *m_fullSession;
    QGridLayout *m_detailGrid;
    QList<std::pair<QLabel *, QLabel *>> m_detailRows;
    PageSection *m_asked;
    QLabel *m_request;
    QLabel *m_notesCaption;
    QVBoxLayout *m_notesColumn;
    QList<QLabel *> m_notes;
    PageSection *m_plexum;
    PlexumReportView *m_plexumView;
    PageSection *m_followUps;
    QVBoxLayout *m_followColumn;
    QHash<QString, QWidget *> m_followRows;
};

} // namespace talvo
