/*
 * Keeps the email addresses of open invitations by invitation id, grouped by sphere, in a JSON
 * file under talvoHome(). read() builds a value from the file, the other methods change it in
 * memory, and only write() stores it, so a caller that changes something has to write it
 * afterwards. Ids whose sphere isn't known sit in m_unplaced until note(), forget() or keep()
 * meets them.
 */
#include "core/sphere/invitedaddresses.h"

#include "core/platform/paths.h"
#include "core/platform/privatefile.h"
#include "core/platform/utf8text.h"
#include "core/records/coding/json.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace talvo {

namespace {

// One short entry per open invitation.
constexpr qint64 fileLimit = 1024 * 1024;

// A map of texts, else none.
std::optional<QHash<QString, QString>> texts(const QJsonObject &object)
{
    QHash<QString, QString> found;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        found.insert(it.key(), it.value().toString());
    }
    return found;
}

} // namespace

QString InvitedAddresses::file()
{
    static const QString file = talvoHome() + QStringLiteral("/sphere-invited.json");
    return file;
}

InvitedAddresses InvitedAddresses::read()
{
    InvitedAddresses read;
    const std::optional<PrivateFile> stored = readPrivateFile(file(), fileLimit);
    if (!stored)
        return read;
    const QJsonDocument document = QJsonDocument::fromJson(escapingByteOrderMarks(stored->bytes));
    if (!document.isObject())
        return read;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // The value's type tells the two kinds apart: {"i1": "x", "s1": {"i2": "y"}} gives i1
        // without a sphere and i2 under s1.
        if (it.value().isString()) {
            read.m_unplaced.insert(it.key(), it.value().toString());
            continue;
        }
        const std::optional<QHash<QString, QString>> sphere = it.value().isObject() ? texts(it.value().toObject())
                                                                                    : std::nullopt;
        if (!sphere)
            return {}; // not this file's shape: no addresses at all
        read.m_bySphere.insert(it.key(), *sphere);
    }
    return read;
}

void InvitedAddresses::write() const
{
    QJsonObject object;
    for (auto it = m_unplaced.begin(); it != m_unplaced.end(); ++it)
        object.insert(it.key(), it.value());
    for (auto sphere = m_bySphere.begin(); sphere != m_bySphere.end(); ++sphere) {
        // forget() can leave a sphere with no entries; it isn't worth a key in the file.
        if (sphere->isEmpty())
            continue;
        QJsonObject addresses;
        for (auto it = sphere->begin(); it != sphere->end(); ++it)
            addresses.insert(it.key(), it.value());
        object.insert(sphere.key(), addresses);
    }
    try {
        makePrivateFolder(talvoHome());
        writePrivateFileAtomically(serializeJson(object), file());
    } catch (const std::exception &) {
        // Asked again the next time an invitation is made or read.
    }
}

QHash<QString, QString> InvitedAddresses::all() const
{
    QHash<QString, QString> all = m_unplaced;
    // Inserting replaces equal keys, so an address noted under a sphere wins over an unplaced one
    // with the same id.
    for (const QHash<QString, QString> &sphere : m_bySphere)
        all.insert(sphere);
    return all;
}

void InvitedAddresses::note(const QString &sphere, const QString &id, const QString &email)
{
    // Removed here first so that an id isn't held both with and without a sphere.
    m_unplaced.remove(id);
    m_bySphere[sphere].insert(id, email);
}

void InvitedAddresses::forget(const QString &sphere, const QString &id)
{
    m_unplaced.remove(id);
    // Looked up with find(), as operator[] would add an empty entry for an unknown sphere.
    if (const auto found = m_bySphere.find(sphere); found != m_bySphere.end())
        found->remove(id);
}

bool InvitedAddresses::keep(const QString &sphere, const QSet<QString> &open)
{
    const InvitedAddresses before = *this;
    QHash<QString, QString> &own = m_bySphere[sphere];
    // With own {a, b}, unplaced {c, d} and open {b, c, e}, a is dropped and c moves over, leaving
    // own {b, c}. d stays unplaced, and e is skipped because no address is known for it.
    own.removeIf([&open](const QHash<QString, QString>::iterator it) { return !open.contains(it.key()); });
    for (const QString &id : open) {
        if (const auto unplaced = m_unplaced.constFind(id); unplaced != m_unplaced.cend()) {
            own.insert(id, *unplaced);
            m_unplaced.erase(unplaced);
        }
    }
    // The operator[] above may have just created this entry; left empty, it would make an
    // untouched value compare as changed. `own` dangles after the removal.
    if (own.isEmpty())
        m_bySphere.remove(sphere);
    return *this != before;
}

void InvitedAddresses::drop(const QString &sphere) { m_bySphere.remove(sphere); }

} // namespace talvo
