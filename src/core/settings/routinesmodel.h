#pragma once

// The runner's routines, for the routines section: loaded when the section shows and when the
// runner changes; when the feed hears that routines changed it reads them, and the section
// takes that read. Each action (run now, pause or resume, delete) is sent only for a routine
// of the runner followed now; a switch takes the runner's answer, the others end with a
// reload. The keyed load and the runner's word that routines changed clear the problem line,
// so an action's sentence stays through its own reload.

#include "core/feed/feedstate.h"
#include "core/records/api/routine.h"
#include "core/settings/keyedloader.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace talvo {

class FeedStore;
class RunnerSource;

class RoutinesModel : public QObject
{
    Q_OBJECT
public:
    RoutinesModel(const RunnerSource &source, const FeedStore &store, QObject *parent = nullptr);

    KeyedLoader &loader() { return m_loader; }
    bool hasRunner() const;
    const std::optional<QList<RunnerRoutine>> &routines() const { return m_routines; }
    const std::optional<QString> &problem() const { return m_problem; }

    void runNow(const QString &id);
    void remove(const QString &id);
    // Moves the switch at once when a runner is set; without one it stays, with a sentence.
    void setEnabled(const QString &id, bool enabled);

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<> load(QPointer<RoutinesModel> self, Runner runner, KeyedLoader::Ticket ticket);
    void perform(KeyedLoader::Call call, KeyedLoader::Reload reload = KeyedLoader::Reload::always);
    void followFeed(const FeedState::SettingsArea &settings);
    // Puts the runner's answer for one routine in its place.
    void place(const RunnerRoutine &routine);

    KeyedLoader m_loader;
    std::optional<QList<RunnerRoutine>> m_routines;
    KeyedLoader::Tag m_routinesTag;
    std::optional<QString> m_problem;
    qint64 m_heardChanges = 0; // the feed's count of the runner's word that routines changed
    QList<RunnerRoutine> m_feedRoutines; // as the feed last read them
};

} // namespace talvo
