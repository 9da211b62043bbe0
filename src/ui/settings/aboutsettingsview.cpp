/*
 * Lays out one settings group with the version, a check button, an offer button and a line for the
 * outcome, and ties them to the Updater. Clicks go to the Updater as checkNow() and restartNow().
 * Its answers come back as signals: told() fills the outcome line, checkingChanged() enables or
 * disables the check button, and offerChanged() and waitingChanged() both lead to showOffer(). The
 * view keeps no offer state of its own; it reads the Updater again each time.
 */
#include "ui/settings/aboutsettingsview.h"

#include "core/app/appversion.h"
#include "core/app/updater.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/settings/setabout.h"
#include "ui/settings/setbuttonstyle.h"
#include "ui/settings/setgroup.h"
#include "ui/settings/setrow.h"
#include "ui/settings/setvalue.h"
#include "ui/uiversion.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace talvo {

AboutSettingsView::AboutSettingsView(Updater &updater, QWidget *parent)
    : QWidget(parent)
    , m_updater(updater)
{
    auto *group =
        new SetGroup(QString::fromLatin1(ui::applicationDisplayName),
                     tr("Talvo checks for updates every 6 hours and offers the download page of a newer version. "
                        "Your system's package tools install it; once one is installed, the menu offers to restart "
                        "now, and if this computer is running a check for the runner, the restart waits for it."),
                     this);
    group->addRow(new SetRow(tr("Version"), new SetValue(appVersionText(), false)));

    auto *controls = new QWidget;
    auto *column = new QVBoxLayout(controls);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Metrics::setControlGap);
    auto *row = new QHBoxLayout;
    row->setSpacing(Metrics::setControlGap);
    m_check = new QPushButton(tr("Check for Updates…"), controls);
    m_offer = new QPushButton(controls);
    SetButtonStyle::apply(m_check);
    SetButtonStyle::apply(m_offer);
    row->addStretch(1);
    row->addWidget(m_check);
    row->addWidget(m_offer);
    column->addLayout(row);

    // The outcome of the user's own check, in place rather than in a dialog.
    m_told = new SetAbout(QString(), Palette::textSecondary, controls);
    m_told->setAlignment(Qt::AlignRight);
    m_told->setMinimumWidth(420);
    m_told->hide();
    column->addWidget(m_told);
    group->addRow(new SetRow(QString(), controls));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(group);
    layout->addStretch(1);

    // The last outcome is hidden before a new check starts, so an old sentence does not stand
    // beside a check still running.
    connect(m_check, &QPushButton::clicked, this, [this] {
        m_told->hide();
        m_updater.checkNow();
    });
    connect(m_offer, &QPushButton::clicked, this, [this] { m_updater.restartNow(); });
    connect(&updater, &Updater::offerChanged, this, &AboutSettingsView::showOffer);
    connect(&updater, &Updater::waitingChanged, this, &AboutSettingsView::showOffer);
    connect(&updater, &Updater::checkingChanged, this, [this] { m_check->setEnabled(!m_updater.checking()); });
    connect(&updater, &Updater::told, this, [this](const QString &sentence) {
        m_told->setText(sentence);
        m_told->show();
    });
    // The signals report changes only, so an offer made before this page existed is drawn here.
    showOffer();
}

// isHidden() asks about the label's own flag, not about the page: a sentence told while the page
// is off screen is still returned.
QString AboutSettingsView::toldText() const { return m_told->isHidden() ? QString() : m_told->text(); }

// No title hides the button. While waiting() holds, it can show a title but not be pressed, so
// restartNow() is not asked for twice.
void AboutSettingsView::showOffer()
{
    const std::optional<QString> title = Updater::offerTitle(m_updater.offer(), m_updater.waiting());
    m_offer->setText(title.value_or(QString()));
    m_offer->setVisible(title.has_value());
    m_offer->setEnabled(!m_updater.waiting());
}

} // namespace talvo
