#pragma once

// The load of a settings page that asks the runner itself. It is keyed on the runner of the
// moment: its base address and the count of runner switches (plus a key of the page's own,
// such as the feed's routine change count). It loads when the page comes on screen and again
// whenever the key changes while it shows, or the runner comes to answer (what it refused before
// it may give now); a change of token alone reloads nothing, nor does the runner on this
// computer left without a token between a refused one and the next. A change
// of key first empties the page (what it held belonged to another runner) and drops every
// answer asked for under the old key. What a page shows carries the tag it was loaded under,
// and an action on it is sent only while that tag is still the current one.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace talvo {

class FeedStore;
class RunnerSource;
struct Runner;

class KeyedLoader : public QObject
{
    Q_OBJECT
public:
    // Which runner a record came from.
    struct Tag
    {
        QString base; // the absolute address; empty without a runner
        qint64 changes = 0;
        QString extra;

        bool operator==(const Tag &) const = default;
    };

    // One load: it lands only while it is the latest and its tag still the current one.
    struct Ticket
    {
        Tag tag;
        quint64 generation = 0;
        bool keyed = true; // started by the page's key, not by an action's reload
    };

    // Watches `store` for runner changes when given.
    KeyedLoader(const RunnerSource &source, const FeedStore *store, QObject *parent = nullptr);

    Tag current() const;
    bool isCurrent(const Tag &tag) const { return tag == current(); }
    // Whether the answer of `ticket` may still be applied.
    bool lands(const Ticket &ticket) const;
    // The runner of `tag`, only while it is still the current one.
    std::optional<Runner> runnerFor(const Tag &tag) const;
    std::optional<Runner> runner() const;

    bool isShown() const { return m_shown; }
    void setShown(bool shown);
    void setExtraKey(const QString &extra);
    // Reads the key again: a change empties the page and, while shown, loads. True when the
    // key changed.
    bool check();
    // A load outside the key, such as after an action; it does not clear a problem.
    void reload();

    using Call = std::function<QCoro::Task<>(Runner runner)>;
    // What follows an action: a reload, or one only when it failed (its answer told the page
    // what changed).
    enum class Reload { always, onFailure };
    // Sends `call` to the runner of `tag` while that is still the current one; once it ends
    // under the same tag, hands `settled` its problem (none on success) and reloads. A failure
    // the page never hears of is logged with `failurePhrase`.
    void act(const Tag &tag, Call call, std::function<void(std::optional<QString> problem)> settled,
             const QString &failurePhrase, Reload reload = Reload::always);

Q_SIGNALS:
    // The page drops what it holds: it came from another runner.
    void cleared();
    // The page starts its load for `ticket`.
    void load(talvo::KeyedLoader::Ticket ticket);

private:
    static QCoro::Task<> acting(QPointer<KeyedLoader> self, Runner runner, Call call, Tag tag,
                                std::function<void(std::optional<QString>)> settled, Reload reload);
    void start(bool keyed);

    const RunnerSource &m_source;
    bool m_shown = false;
    bool m_live = false; // the followed runner answers, as the store last said
    QString m_extra;
    std::optional<Tag> m_seen;
    quint64 m_generation = 0;
};

} // namespace talvo
