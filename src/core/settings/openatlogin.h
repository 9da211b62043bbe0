#pragma once

// Whether Talvo opens at login, for the general settings page: read when the page shows, and
// changed only by the user's own turn of the switch. While a change is written the switch
// waits; a change that fails shows its sentence and the entry as it really is, read again,
// without that reading counting as another change.

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace talvo {

class OpenAtLogin : public QObject
{
    Q_OBJECT
public:
    // How the entry is read and written; the user's autostart entry unless a test hands its own.
    struct Entry
    {
        std::function<QCoro::Task<bool>()> read;
        std::function<QCoro::Task<>(bool on)> write;
    };
    static Entry autostart();

    explicit OpenAtLogin(Entry entry = autostart(), QObject *parent = nullptr);

    // Off until the first read answers.
    bool isOn() const { return m_on; }
    bool isBusy() const { return m_busy; }
    const std::optional<QString> &problem() const { return m_problem; }

    // Reads the entry again; the problem line stays.
    void refresh();
    // The user's turn of the switch.
    void request(bool on);

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<> reading(QPointer<OpenAtLogin> self, Entry entry);
    static QCoro::Task<> writing(QPointer<OpenAtLogin> self, Entry entry, bool on);

    Entry m_entry;
    bool m_on = false;
    bool m_busy = false;
    std::optional<QString> m_problem;
};

} // namespace talvo
