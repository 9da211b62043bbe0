#include "ui/settings/accountsigninsheet.h"
#include "ui/design/fonts.h"
#include "ui/design/palette.h"
#include "ui/design/plainlabel.h"
#include "ui/settings/setbuttonstyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace talvo {

AccountSignInSheet::AccountSignInSheet(const Account &account, QWidget *parent)
    : QDialog(parent)
    , m_account(account)
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(tr("Sign In"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(16);
    QLabel *title =
        makePlainLabel(tr("Sign in to %1").arg(account.name), systemFont(17, QFont::DemiBold), Palette::text, this);
    title->setWordWrap(true);
    column->addWidget(title);

    auto *close = new QPushButton(tr("Close"), this);
    SetButtonStyle::apply(close);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    column->addLayout(buttons);
}

} // namespace talvo
