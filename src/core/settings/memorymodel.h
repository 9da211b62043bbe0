#pragma once

// What the runner remembers, for the memory page: the list (loaded by the page's keyed load),
// the search for things the user keeps repeating, and the user's answers to its suggestions.
// Each action is sent only for what the runner followed now listed, and ends with a reload;
// only the keyed load clears the problem line.

#include "core/records/api/memory.h"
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

class MemoryModel : public QObject
{
    Q_OBJECT
public:
    struct Group
    {
        QString title; // the repository, or "About you"
        QList<RunnerMemory> memories;
        bool operator==(const Group &) const = default;
    };
    // The memories by repository, in the order each key first shows; keys equal when their
    // canonical forms are.
    static QList<Group> groups(const QList<RunnerMemory> &memories);
    // "Read 12 conversations and 1 pull request: 3 things came up more than once."
    static QString resultSentence(const RunnerMemoryFound &found);

    MemoryModel(const RunnerSource &source, const FeedStore &store, QObject *parent = nullptr);

    KeyedLoader &loader() { return m_loader; }
    bool hasRunner() const;
    const std::optional<RunnerMemoryList> &list() const { return m_list; }
    const std::optional<QString> &problem() const { return m_problem; }
    const std::optional<QString> &looked() const { return m_looked; }
    bool isFinding() const { return m_finding; }
    bool canFind() const;

    // A list known before any load, as its creator hands it.
    void setInitialList(RunnerMemoryList list);

    void find();
    void remember(const QString &suggestion);
    void dismiss(const QString &suggestion);
    void remove(const QString &memory);

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<> load(QPointer<MemoryModel> self, Runner runner, KeyedLoader::Ticket ticket);
    static QCoro::Task<> findIn(QPointer<MemoryModel> self, Runner runner, KeyedLoader::Tag tag);
    void perform(KeyedLoader::Call call);

    KeyedLoader m_loader;
    std::optional<RunnerMemoryList> m_list;
    KeyedLoader::Tag m_listTag;
    std::optional<QString> m_problem;
    std::optional<QString> m_looked;
    bool m_finding = false;
};

} // namespace talvo
