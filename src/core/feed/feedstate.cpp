#include "core/feed/feedstate.h"

#include <algorithm>

namespace talvo {

QString accountName(const FeedState &state, const Job &job)
{
    const QList<AccountState> &accounts = state.settings.accounts;
    const auto account = std::find_if(accounts.cbegin(), accounts.cend(),
                                      [&](const AccountState &held) { return held.account.id == job.account; });
    return account == accounts.cend() ? job.account : account->account.name;
}

} // namespace talvo
