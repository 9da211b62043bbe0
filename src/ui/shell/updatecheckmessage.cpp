/*
 * Shows the outcome of an update check, but only one that was asked for through `checkNow`. The
 * updater tells its sentences to `tell` whoever asked, and `m_asked` lets a single one through per
 * request.
 */
#include "ui/shell/updatecheckmessage.h"

#include "core/app/updater.h"
#include "ui/design/alertlook.h"

#include <QMessageBox>

namespace talvo {

UpdateCheckMessage::UpdateCheckMessage(Updater &updater, std::function<bool()> aboutShows, QObject *parent)
    : QObject(parent)
    , m_updater(updater)
    , m_aboutShows(std::move(aboutShows))
{
    connect(&updater, &Updater::told, this, &UpdateCheckMessage::tell);
}

UpdateCheckMessage::~UpdateCheckMessage() = default;

QMessageBox *UpdateCheckMessage::message() const
{
    return m_message && m_message->isVisible() ? m_message.get() : nullptr;
}

void UpdateCheckMessage::checkNow()
{
    // Set before the check starts, so that an outcome told during the call itself is not dropped.
    m_asked = true;
    m_updater.checkNow();
}

void UpdateCheckMessage::tell(const QString &sentence)
{
    if (!m_asked)
        return;
    // Used up even when the About page shows the outcome; otherwise a later, unasked sentence
    // would open the message.
    m_asked = false;
    if (m_aboutShows && m_aboutShows())
        return;
    // A second check's outcome replaces the first's rather than stacking messages.
    if (!m_message) {
        m_message = std::make_unique<QMessageBox>(QMessageBox::NoIcon, tr("Check for Updates"), QString());
        m_message->setWindowModality(Qt::NonModal);
        m_message->setTextFormat(Qt::PlainText);
        m_message->setStandardButtons(QMessageBox::Ok);
        useAlertLook(*m_message);
    }
    m_message->setText(sentence);
    m_message->show();
    m_message->raise();
    m_message->activateWindow();
}

} // namespace talvo
