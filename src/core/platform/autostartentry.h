#pragma once

// Whether Talvo opens when the user logs in: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/talvo.desktop (~/.config without the variable), that starts it
// with --at-login. Turning it off keeps the entry with Hidden=true, which a desktop reads as
// taken away by the user, so a system-wide entry of the same name stays off too. The file is
// read and written on a thread of its own: a home folder on the network can be slow.

#include <QCoroTask>
#include <QString>

namespace talvo::AutostartEntry {

// The entry's path; throws Error without a configuration folder.
QString path();
// The entry's words for starting `executable` at login, on or hidden.
QByteArray contents(const QString &executable, bool on);
// Whether the file at `path` is an entry that is not hidden.
bool isOnAt(const QString &path);
// Writes the entry at `path` (its folder made when missing); throws Error with a sentence.
void writeAt(const QString &path, const QString &executable, bool on);

// The same for this user and this program.
QCoro::Task<bool> isOn();
QCoro::Task<> set(bool on);

} // namespace talvo::AutostartEntry
