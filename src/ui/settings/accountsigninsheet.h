#pragma once

// The sheet over a window while an agent account signs in: it names the account and
// closes with "Close".

#include "core/records/account.h"

#include <QDialog>

namespace talvo {

class AccountSignInSheet : public QDialog
{
    Q_OBJECT
public:
    AccountSignInSheet(const Account &account, QWidget *parent);

    const Account &account() const { return m_account; }

private:
    Account m_account;
};

} // namespace talvo
