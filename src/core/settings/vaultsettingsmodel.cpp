/*
 * Lists, adds and removes the vault's secrets for a settings page, one action at a time. Each
 * public action refuses while busy, sets the flag and starts the shared coroutine `run`, which
 * makes the change, if there is one, and then reads the names again. The model may be destroyed
 * during a wait, so the coroutines hold it by QPointer and check it after each one.
 */
#include "core/settings/vaultsettingsmodel.h"

#include "core/platform/detachedtask.h"
#include "core/platform/error.h"
#include "core/platform/logger.h"
#include "core/platform/vault.h"

#include <QScopeGuard>

#include <algorithm>

namespace talvo {

namespace {

// Tabs and Unicode space separators, the no-break space among them; line breaks are not blanks
// here.
bool isBlank(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }

const Logger &logger()
{
    static const Logger made(QStringLiteral("vault"));
    return made;
}

} // namespace

QString VaultSettingsModel::trimBlanks(const QString &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isBlank(text.at(from)))
        ++from;
    while (to > from && isBlank(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

bool VaultSettingsModel::canAdd(const QString &name, const QString &value)
{
    // Only the name is trimmed: a name of spaces is refused, while a value of spaces counts, since
    // blanks can belong to a secret.
    return !trimBlanks(name).isEmpty() && !value.isEmpty();
}

QString VaultSettingsModel::removeTitle(const QString &name)
{
    return tr("Remove “%1”?").arg(name.isEmpty() ? tr("this secret") : name);
}

VaultSettingsModel::VaultSettingsModel(Vault &vault, QObject *parent)
    : QObject(parent)
    , m_vault(vault)
{
}

void VaultSettingsModel::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT changed();
}

QCoro::Task<> VaultSettingsModel::listNames(QPointer<VaultSettingsModel> self)
{
    QStringList names;
    try {
        QCoro::Task<QStringList> listing = self->m_vault.names();
        names = co_await std::move(listing);
    } catch (const std::exception &error) {
        // The names listed before stay in place when listing fails; only the problem changes.
        if (self) {
            self->m_problem = problemSentence(error);
            Q_EMIT self->changed();
        }
        co_return;
    }
    if (!self)
        co_return;
    // Plain code-point order, whatever the store's: "A" before "a" before "b".
    std::sort(names.begin(), names.end());
    self->m_names = names;
    self->m_problem.reset();
    Q_EMIT self->changed();
}

void VaultSettingsModel::reload()
{
    if (m_busy)
        return;
    // Set before the coroutine starts, so a second call finds the model busy; `run` clears it.
    setBusy(true);
    runDetached(run(this, Act::reload, QString()), logger(), QStringLiteral("listing the vault failed: "));
}

void VaultSettingsModel::remove(const QString &name)
{
    if (m_busy)
        return;
    setBusy(true);
    runDetached(run(this, Act::remove, name), logger(), QStringLiteral("removing a secret failed: "));
}

QCoro::Task<> VaultSettingsModel::run(QPointer<VaultSettingsModel> self, Act act, QString name, QString value)
{
    // Clears the flag on each way out, failures included, and only after the new listing has
    // ended.
    const auto done = qScopeGuard([self] {
        if (self)
            self->setBusy(false);
    });
    if (act != Act::reload) {
        try {
            QCoro::Task<> changing = act == Act::add ? self->m_vault.save(name, std::move(value))
                                                     : self->m_vault.remove(name);
            co_await std::move(changing);
        } catch (const std::exception &error) {
            if (self) {
                self->m_problem = problemSentence(error);
                Q_EMIT self->changed();
            }
            // A failed change ends here: no added() and no new listing, which would clear the
            // problem on success.
            co_return;
        }
        if (!self)
            co_return;
        if (act == Act::add)
            Q_EMIT self->added();
    }
    // Checked again because a receiver of added() may have destroyed the model.
    if (self)
        co_await self->listNames(self);
}

void VaultSettingsModel::add(const QString &name, const QString &value)
{
    if (m_busy || !canAdd(name, value))
        return;
    setBusy(true);
    runDetached(run(this, Act::add, trimBlanks(name), value), logger(), QStringLiteral("adding a secret failed: "));
}

} // namespace talvo
