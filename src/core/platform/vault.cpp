/*
 * Keeps named secrets in a VaultStore and publishes the Leaks built from them as a snapshot that
 * other threads can load. Saving, removing, listing and learning queue for one turn, so their
 * store calls don't interleave where the coroutines suspend. learn() compares stamps, reads the
 * values when it must and hands the result to publish(). A save or removal publishes its own
 * change at once, then asks for a learning to check it against the store. The coroutines watch the
 * vault through a QPointer, because it may be destroyed while they are suspended.
 */
#include "core/platform/vault.h"

#include "core/platform/detachedtask.h"
#include "core/platform/error.h"
#include "core/platform/keychainvault.h"
#include "core/platform/logger.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <algorithm>

namespace talvo {

namespace {

constexpr qsizetype maximumNameLength = 64;
constexpr qsizetype minimumValueBytes = 8;
constexpr qsizetype maximumValueBytes = 65536;
// The single key that holdTurn() and giveTurn() pass to m_turns: sharing it is what puts all the
// operations in one line.
const QString turn = QStringLiteral("vault");

bool isNameStart(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

bool isNameChar(QChar c) { return isNameStart(c) || c == u'.' || c == u'_' || c == u'-'; }

// A tab is a control character to Unicode, not a space separator, so it is named apart.
bool isBlank(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

std::unique_ptr<VaultStore> &sharedStoreOverride()
{
    static std::unique_ptr<VaultStore> store;
    return store;
}

const Logger &vaultLogger()
{
    static const Logger logger(QStringLiteral("vault"));
    return logger;
}

} // namespace

// The learning started here is only queued, so the constructor returns before the store has been
// read.
Vault::Vault(std::unique_ptr<VaultStore> store, QObject *parent)
    : QObject(parent)
    , m_store(std::move(store))
{
    m_store->watchChanges(this, [this] { relearn(); });
    relearn();
}

Vault::~Vault() = default;

void Vault::setSharedStore(std::unique_ptr<VaultStore> store) { sharedStoreOverride() = std::move(store); }

Vault &Vault::shared()
{
    // Never destroyed: lines may be logged until the very end of the process.
    static Vault *const vault = [] {
        // This takes the override out for good; a store set after this point would not reach the
        // vault.
        std::unique_ptr<VaultStore> store = std::move(sharedStoreOverride());
        if (!store)
            store = std::make_unique<KeychainVault>(sharedService, sharedLabel);
        auto *made = new Vault(std::move(store));
        // The first use may come from any thread. The move takes along the learning that the
        // constructor queued, so it runs on the application's thread.
        if (QCoreApplication *application = QCoreApplication::instance())
            made->moveToThread(application->thread());
        return made;
    }();
    return *vault;
}

std::shared_ptr<const Leaks> Vault::knownLeaks() const { return m_known.load(std::memory_order_acquire); }

void Vault::publish(Leaks leaks)
{
    m_leaks = leaks;
    // Looked up before the new snapshot goes in, so that settled() follows the first one only; it
    // is emitted after the store, so a slot already finds knownLeaks() filled.
    const bool first = !m_known.load();
    m_known.store(std::make_shared<const Leaks>(std::move(leaks)), std::memory_order_release);
    if (first)
        Q_EMIT settled();
}

QCoro::Task<> Vault::holdTurn() { return m_turns.take(turn); }

void Vault::giveTurn() { m_turns.give(turn); }

void Vault::relearn()
{
    // Calls made while a learning waits to start fold into that one. relearnNow() clears the flag
    // once it has the turn and before it reads, so a change heard during the reads queues another
    // learning.
    if (m_relearnWaiting.exchange(true))
        return;
    if (!QCoreApplication::instance()) {
        // Nothing can run a learning: mask with nothing rather than hold lines forever.
        m_relearnWaiting = false;
        if (!knownLeaks())
            m_known.store(std::make_shared<const Leaks>());
        return;
    }
    // Queued even on the vault's own thread: the caller may be the constructor or a store's change
    // callback, and neither should run a learning inside its own call.
    QMetaObject::invokeMethod(
        this, [this] { runDetached(relearnNow(), vaultLogger(), QStringLiteral("learning the vault failed: ")); },
        Qt::QueuedConnection);
}

QCoro::Task<> Vault::relearnNow()
{
    QPointer<Vault> self(this);
    co_await holdTurn();
    if (!self)
        co_return;
    // Requests from here on need a learning of their own.
    m_relearnWaiting = false;
    try {
        co_await learn();
    } catch (const std::exception &failure) {
        // A failed first learning still publishes what there is, or hasSettled() would stay false
        // and whoever waits for settled() would go on waiting.
        if (self && !knownLeaks())
            publish(m_leaks);
        vaultLogger().log(u"error",
                          QStringLiteral("The vault can't be read (") + problemSentence(failure)
                              + QStringLiteral("): masking goes on with what it knew."));
    }
    if (self)
        giveTurn();
}

// Ends in one of two ways: an unchanged stamp gives back m_leaks without reading a value, anything
// else reads every value. Throws Cancelled when the vault went away during a wait, since its
// members are then gone.
QCoro::Task<Leaks> Vault::learn()
{
    QPointer<Vault> self(this);
    // Taken before the stamp is asked for, so that a change landing while the values are read
    // still counts as recent next time.
    const QDateTime asked = QDateTime::currentDateTimeUtc();
    VaultStore::Stamp stamp = co_await m_store->stamp();
    if (!self)
        throw Cancelled();
    // The keyring counts whole seconds: a change in the second of the last load may share
    // its stamp, so anything that recent is read again.
    const bool recent = stamp.lastChange.isValid() && m_learnedAt.isValid()
        && stamp.lastChange >= m_learnedAt.addSecs(-1);
    // With a load at 12:00:05.3, a change stamped 12:00:05 is recent, as it is not before
    // 12:00:04.3, and the values are read again. One stamped 12:00:03 is not, and an equal stamp
    // text then skips the reads.
    if (m_stamp && *m_stamp == stamp.text && !recent) {
        if (!knownLeaks())
            publish(m_leaks);
        Leaks known = m_leaks; // co_return would move from an lvalue
        co_return known;
    }

    QMap<QString, QString> values;
    const QStringList names = co_await m_store->names();
    if (!self)
        throw Cancelled();
    for (const QString &name : names) {
        // Nobody asked for this read: a locked keyring is told as such, never a prompt.
        std::optional<QString> value = co_await m_store->readWithoutPrompt(name);
        if (!self)
            throw Cancelled();
        // A secret removed between the listing and its read comes back as nothing and is left out.
        if (value)
            values.insert(name, std::move(*value));
    }
    // Only a complete load replaces what was learned.
    m_values = std::move(values);
    m_stamp = std::move(stamp.text);
    m_learnedAt = asked;
    Leaks learned(m_values);
    publish(learned);
    co_return learned;
}

QCoro::Task<Leaks> Vault::leaksForAgent()
{
    QPointer<Vault> self(this);
    co_await holdTurn();
    try {
        Leaks leaks = co_await learn();
        if (self)
            giveTurn();
        co_return leaks;
    } catch (const Cancelled &) {
        // learn() throws this once the vault is gone, when there is no turn left to give back.
        throw;
    } catch (const std::exception &failure) {
        if (self) {
            if (!knownLeaks())
                publish(m_leaks);
            giveTurn();
        }
        throw Error(QStringLiteral("The vault can't be read (") + problemSentence(failure)
                    + QStringLiteral("): nothing goes to an agent until it's fixed."));
    }
}

QCoro::Task<> Vault::save(QString name, QString value)
{
    // Trimmed before the checks, so the size rules judge exactly what is stored; a bad name or
    // value is refused before it waits for the turn.
    const QString trimmed = trimmedOfLineEnds(value);
    if (const auto problem = nameProblem(name))
        throw Error(*problem);
    if (const auto problem = valueProblem(trimmed))
        throw Error(*problem);

    QPointer<Vault> self(this);
    co_await holdTurn();
    try {
        co_await m_store->save(name, trimmed);
    } catch (...) {
        if (self)
            giveTurn();
        throw;
    }
    if (!self)
        co_return;
    m_values.insert(name, trimmed);
    // Without a stamp the next learn() can't take its shortcut and reads the store in full. The
    // values published below cover masking until then.
    m_stamp.reset();
    publish(Leaks(m_values));
    giveTurn();
    // Comes after giveTurn(), though the learning would wait for the turn anyway.
    relearn();
}

// The name isn't held to nameProblem(), so an entry that got into the store under another rule can
// still be removed.
QCoro::Task<> Vault::remove(QString name)
{
    QPointer<Vault> self(this);
    co_await holdTurn();
    try {
        co_await m_store->remove(name);
    } catch (...) {
        if (self)
            giveTurn();
        throw;
    }
    if (!self)
        co_return;
    m_values.remove(name);
    m_stamp.reset();
    publish(Leaks(m_values));
    giveTurn();
    relearn();
}

QCoro::Task<QStringList> Vault::names()
{
    QPointer<Vault> self(this);
    co_await holdTurn();
    QStringList names;
    try {
        names = co_await m_store->names();
    } catch (...) {
        if (self)
            giveTurn();
        throw;
    }
    if (self)
        giveTurn();
    std::sort(names.begin(), names.end());
    co_return names;
}

// "api.key-2" fits, ".env" doesn't, because the first character must be a letter or digit. The
// empty check comes first, since front() needs a character.
std::optional<QString> Vault::nameProblem(const QString &name)
{
    const bool fits = !name.isEmpty() && name.size() <= maximumNameLength && isNameStart(name.front())
        && std::all_of(name.begin(), name.end(), isNameChar);
    if (fits)
        return std::nullopt;
    return QStringLiteral("A secret's name is up to 64 letters, digits, dots, dashes or underscores.");
}

// Sizes are counted in UTF-8 bytes, both limits included: 65536 passes, 65537 doesn't. Ten spaces
// are long enough but refused as blank.
std::optional<QString> Vault::valueProblem(const QString &value)
{
    const qsizetype bytes = value.toUtf8().size();
    const bool blank = std::all_of(value.begin(), value.end(), isBlank);
    if (bytes < minimumValueBytes || blank)
        return QStringLiteral("A secret is at least 8 characters.");
    if (bytes > maximumValueBytes)
        return QStringLiteral("A secret is at most 64 KB.");
    return std::nullopt;
}

} // namespace talvo
