#pragma once

// The outcome of a "Check for Updates…" chosen from the tray or the window's menu, told in a
// small message that holds nothing up. The About page tells the outcome in place, so while
// it is in view no message comes. Main thread.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QMessageBox;

namespace talvo {

class Updater;

class UpdateCheckMessage : public QObject
{
    Q_OBJECT
public:
    // `aboutShows` answers whether the About page is in view.
    UpdateCheckMessage(Updater &updater, std::function<bool()> aboutShows, QObject *parent = nullptr);
    ~UpdateCheckMessage() override;

    // Checks for the user; the outcome comes as a message.
    void checkNow();

    // The message while it is up.
    QMessageBox *message() const;

private:
    void tell(const QString &sentence);

    Updater &m_updater;
    std::function<bool()> m_aboutShows;
    bool m_asked = false;
    std::unique_ptr<QMessageBox> m_message; // made once, hidden when closed
};

} // namespace talvo
