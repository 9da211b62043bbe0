/*
 * Turns feed state into display text without changing it: the line an answered permission request
 * folds to, and the name of the account a job runs under.
 */
#include "core/feed/feedstate.h"

#include "core/records/timetext.h"

#include <algorithm>

namespace talvo {

std::optional<QString> PermissionRecord::receiptText(const QLocale &locale, const QTimeZone &zone) const
{
    if (!done || !answer)
        return std::nullopt;
    const QString outcome = answer->trimmed();
    if (outcome.isEmpty())
        return std::nullopt;
    // A detail that is absent or only spaces gives way to the title: the answer "Denied" with the
    // title "Run tests" and no detail starts "Denied: Run tests".
    const QString detail = permission.detail.value_or(QString()).trimmed();
    return outcome + QStringLiteral(": ") + (detail.isEmpty() ? permission.title : detail) + QStringLiteral(" \u00B7 ")
        + hourMinuteText(*done, locale, zone);
}

QString accountName(const FeedState &state, const Job &job)
{
    const QList<AccountState> &accounts = state.settings.accounts;
    const auto account = std::find_if(accounts.cbegin(), accounts.cend(),
                                      [&](const AccountState &held) { return held.account.id == job.account; });
    return account == accounts.cend() ? job.account : account->account.name;
}

} // namespace talvo
