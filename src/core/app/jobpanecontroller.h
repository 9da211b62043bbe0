#pragma once

// What the task pane shows for one job id: the job once the feed holds it, else the sentence
// of the load that failed for this id, else a skeleton while it loads. While the pane is shown
// its id is on screen, so that the feed keeps the job when it reloads its list; each id shown
// is loaded once. A load's failure belongs to the id it was for: one that ends after the pane
// moved on is dropped, and moving on clears the sentence. Main thread; no widgets.

#include "core/feed/feedstore.h"
#include "core/records/job.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace talvo {

class JobPaneController : public QObject
{
    Q_OBJECT
public:
    struct Calls
    {
        // Loads the job into the feed; throws an Error with its sentence.
        std::function<QCoro::Task<>(QString id)> load;
        // Puts the id on screen or takes it off.
        std::function<void(const QString &id, bool shown)> onScreen;
    };

    enum class Face { page, problem, skeleton };

    JobPaneController(const FeedStore &store, QString id, Calls calls, QObject *parent = nullptr);
    ~JobPaneController() override; // takes the id off screen

    const QString &id() const { return m_id; }
    bool isShown() const { return m_shown; }
    // The first job of the feed with the id, as it is now.
    std::optional<Job> job() const;
    const std::optional<QString> &problem() const { return m_problem; }
    Face face() const;

    // Shown: on screen and loaded; hidden: off screen.
    void setShown(bool shown);
    // Another job: off screen with the old id, its sentence gone; while shown, on screen with
    // the new one and loaded.
    void setId(QString id);

Q_SIGNALS:
    // The job, the sentence or the id changed: what shows may differ.
    void changed();

private:
    void follow();
    void loaded(const QString &id, qint64 generation, std::optional<QString> problem);
    static QCoro::Task<> load(QPointer<JobPaneController> self, QString id, qint64 generation,
                              std::function<QCoro::Task<>(QString)> start);

    const FeedStore &m_store;
    QString m_id;
    Calls m_calls;
    bool m_shown = false;
    qint64 m_generation = 0; // of the id now followed; a load of an older one is dropped
    std::optional<QString> m_problem;
    std::optional<Job> m_job;
};

} // namespace talvo
