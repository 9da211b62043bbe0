#include "core/platform/vault.h"

#include "core/platform/error.h"

#include <algorithm>

namespace talvo {

namespace {

constexpr qsizetype maximumNameLength = 64;
constexpr qsizetype minimumValueBytes = 8;
constexpr qsizetype maximumValueBytes = 65536;

bool isNameStart(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

bool isNameChar(QChar c)
{
    return isNameStart(c) || c == u'.' || c == u'_' || c == u'-';
}

bool isBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString failureText(const std::exception &failure)
{
    if (const auto *error = dynamic_cast<const Error *>(&failure))
        return error->sentence();
    return QString::fromUtf8(failure.what());
}

} // namespace

QStringList MemoryVaultStore::names()
{
    const std::lock_guard lock(m_lock);
    return m_values.keys();
}

std::optional<QString> MemoryVaultStore::read(const QString &name)
{
    const std::lock_guard lock(m_lock);
    const auto it = m_values.constFind(name);
    if (it == m_values.cend())
        return std::nullopt;
    return *it;
}

void MemoryVaultStore::save(const QString &name, const QString &value)
{
    const std::lock_guard lock(m_lock);
    m_values.insert(name, value);
    ++m_changes;
}

void MemoryVaultStore::remove(const QString &name)
{
    const std::lock_guard lock(m_lock);
    if (m_values.remove(name) > 0)
        ++m_changes;
}

QString MemoryVaultStore::stamp()
{
    const std::lock_guard lock(m_lock);
    return QString::number(m_changes);
}

Vault::Vault(std::unique_ptr<VaultStore> store)
    : m_store(std::move(store))
{
}

Vault &Vault::shared()
{
    static Vault vault(std::make_unique<MemoryVaultStore>());
    return vault;
}

Leaks Vault::learn()
{
    QString stamp = m_store->stamp();
    if (m_stamp && *m_stamp == stamp)
        return m_leaks;

    QMap<QString, QString> values;
    for (const QString &name : m_store->names()) {
        if (auto value = m_store->read(name))
            values.insert(name, std::move(*value));
    }
    // Only a complete load replaces what was learned.
    m_leaks = Leaks(values);
    m_values = std::move(values);
    m_stamp = std::move(stamp);
    return m_leaks;
}

Leaks Vault::knownLeaks()
{
    const std::lock_guard lock(m_lock);
    try {
        return learn();
    } catch (...) {
        return m_leaks;
    }
}

Leaks Vault::currentLeaks()
{
    const std::lock_guard lock(m_lock);
    try {
        return learn();
    } catch (const std::exception &failure) {
        throw Error(QStringLiteral("The vault can't be read (") + failureText(failure)
                    + QStringLiteral("): nothing goes to an agent until it's fixed."));
    }
}

void Vault::save(const QString &name, const QString &value)
{
    const QString trimmed = trimmedOfLineEnds(value);
    if (const auto problem = nameProblem(name))
        throw Error(*problem);
    if (const auto problem = valueProblem(trimmed))
        throw Error(*problem);

    const std::lock_guard lock(m_lock);
    m_store->save(name, trimmed);
    m_values.insert(name, trimmed);
    m_leaks = Leaks(m_values);
    m_stamp.reset();
}

void Vault::remove(const QString &name)
{
    const std::lock_guard lock(m_lock);
    m_store->remove(name);
    m_values.remove(name);
    m_leaks = Leaks(m_values);
    m_stamp.reset();
}

QStringList Vault::names()
{
    QStringList names;
    {
        const std::lock_guard lock(m_lock);
        names = m_store->names();
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<QString> Vault::nameProblem(const QString &name)
{
    const bool fits = !name.isEmpty() && name.size() <= maximumNameLength && isNameStart(name.front())
        && std::all_of(name.begin(), name.end(), isNameChar);
    if (fits)
        return std::nullopt;
    return QStringLiteral("A secret's name is up to 64 letters, digits, dots, dashes or underscores.");
}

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
