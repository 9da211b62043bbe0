#pragma once

#include "core/records/account.h"

#include <QList>
#include <QUrl>

namespace talvo {

// The runner-side store of agent accounts. The application carries it as a record only.
struct AccountStore
{
    QList<AccountState> accounts;
    QUrl file;
    QUrl usageFile;
    QUrl homes; // the folder of account homes
};

} // namespace talvo
