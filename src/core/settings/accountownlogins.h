#pragma once

// A tool's own login on this computer, which the runner can use as an account under a fixed
// id, and the list of own logins the user took away, kept so the page can offer them again.
// The list is stored as its ids sorted and joined by "," ("codex,default"). Pure.

#include "core/records/account.h"

#include <QSet>
#include <QString>

#include <optional>

namespace talvo::OwnLogins {

inline constexpr QLatin1StringView settingsKey{"TalvoRemovedOwnLogins"};

// The account id of the agent's own login; none for a tool without one ("cursor").
std::optional<QString> idFor(const QString &agent);
bool isOwnLogin(const Account &account);

// The stored text's ids; empty pieces are dropped.
QSet<QString> decode(const QString &stored);
QString encode(const QSet<QString> &ids);

// The confirmation's message before the account is removed from Talvo.
QString removalMessage(const Account &account);

} // namespace talvo::OwnLogins
