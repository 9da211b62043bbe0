#pragma once

// The addresses that invitations sent from this computer were mailed to, kept in
// "sphere-invited.json" in talvoHome(): one file for every workspace this computer's runners
// belong to, each workspace's invitations under its id, so that reading one workspace never
// prunes another's. A file written before holds its entries at the top, workspace unknown:
// they read as they did, a workspace's list adopts those it names, and none is dropped
// for being missing from another's list.
//
//     { "acme": { "<invitation id>": "ann@example.com" }, "<older id>": "bo@example.com" }

#include <QHash>
#include <QSet>
#include <QString>

namespace talvo {

class InvitedAddresses
{
public:
    static QString file();
    // What the file holds; an unreadable file holds nothing.
    static InvitedAddresses read();
    // Failures are swallowed: the addresses are a courtesy, the invitations live at the server.
    void write() const;

    // Invitation id to address, whichever workspace it belongs to.
    QHash<QString, QString> all() const;
    void note(const QString &sphere, const QString &id, const QString &email);
    void forget(const QString &sphere, const QString &id);
    // `sphere` has these invitations open and no other: its other addresses go, and entries
    // of unknown workspace that it lists become its own. True when anything changed.
    bool keep(const QString &sphere, const QSet<QString> &open);
    // Everything of `sphere`, once this computer is out of it.
    void drop(const QString &sphere);

    bool operator==(const InvitedAddresses &) const = default;

private:
    QHash<QString, QHash<QString, QString>> m_bySphere;
    QHash<QString, QString> m_unplaced; // from a file of before: workspace unknown
};

} // namespace talvo
