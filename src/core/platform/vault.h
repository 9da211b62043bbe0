#pragma once

#include "core/platform/leaks.h"
#include "core/platform/turnqueue.h"
#include "core/platform/vaultstore.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <atomic>
#include <memory>
#include <optional>

namespace talvo {

// The user's named secrets and the leak finder built from them.
//
// Masking never waits: knownLeaks() hands out the needles last learned, an immutable
// snapshot swapped atomically. Learning runs as a task on the vault's thread, one store
// call sequence at a time: at start, after every save or remove, whenever the store hears
// of a change made elsewhere, and in leaksForAgent(). A store that can't be read keeps
// what was learned. Values are read again only when the store's stamp moves. No learning
// asks the user to unlock the store: only their own save or removal may.
class Vault : public QObject
{
    Q_OBJECT
public:
    explicit Vault(std::unique_ptr<VaultStore> store, QObject *parent = nullptr);
    ~Vault() override;

    // The application's one vault, over the keyring, made on first use.
    static Vault &shared();
    // Puts `store` under the shared vault in place of the keyring; only before its first
    // use (benchmarks and tools that must not reach the keyring).
    static void setSharedStore(std::unique_ptr<VaultStore> store);
    static inline const QString sharedService = QStringLiteral("com.brindle.talvo.vault");
    static inline const QString sharedLabel = QStringLiteral("Talvo vault");

    // Any thread, never waits. Nothing until the first learning has ended (either way).
    std::shared_ptr<const Leaks> knownLeaks() const;
    bool hasSettled() const { return knownLeaks() != nullptr; }

    // Learns afresh. Throws "The vault can't be read (<reason>): nothing goes to an agent
    // until it's fixed." when the store can't be read.
    QCoro::Task<Leaks> leaksForAgent();

    // Throws the rule's sentence or the store's error; nothing learned changes on failure.
    QCoro::Task<> save(QString name, QString value);
    QCoro::Task<> remove(QString name);
    QCoro::Task<QStringList> names(); // sorted ascending

    VaultStore &store() { return *m_store; }

    // Starts a learning on the vault's thread unless one is already waiting to start.
    // Any thread.
    void relearn();

    static std::optional<QString> nameProblem(const QString &name);
    static std::optional<QString> valueProblem(const QString &value);

Q_SIGNALS:
    // The first learning has ended, and knownLeaks() answers from now on.
    void settled();

private:
    QCoro::Task<Leaks> learn(); // the turn is held
    QCoro::Task<> relearnNow();
    void publish(Leaks leaks);
    QCoro::Task<> holdTurn();
    void giveTurn();

    std::unique_ptr<VaultStore> m_store;
    TurnQueue m_turns;
    std::atomic<std::shared_ptr<const Leaks>> m_known;
    std::atomic<bool> m_relearnWaiting{false};

    // Touched only while the turn is held.
    std::optional<QString> m_stamp; // absent until a full load and after every change made here
    QDateTime m_learnedAt; // when the stamp of the last full load was asked for
    QMap<QString, QString> m_values;
    Leaks m_leaks;
};

} // namespace talvo
