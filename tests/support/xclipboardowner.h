#pragma once

// A program that copied text, as xclip or a terminal does: it owns the X clipboard of DISPLAY
// on a connection of its own and answers for it on a thread of its own, offering the bytes
// under the targets it is given ("UTF8_STRING", "text/plain;charset=utf-8") and nothing else.

#include <QByteArray>
#include <QList>

#include <atomic>
#include <thread>

struct xcb_connection_t;

namespace talvo::test {

class XClipboardOwner
{
public:
    XClipboardOwner(QByteArray bytes, QList<QByteArray> targets);
    ~XClipboardOwner();
    XClipboardOwner(const XClipboardOwner &) = delete;
    XClipboardOwner &operator=(const XClipboardOwner &) = delete;

    // Whether it came to own the clipboard.
    bool owns() const { return m_owns; }

private:
    void serve();

    QByteArray m_bytes;
    QList<quint32> m_targets; // atoms
    quint32 m_targetsAtom = 0;
    xcb_connection_t *m_connection = nullptr;
    quint32 m_window = 0;
    bool m_owns = false;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace talvo::test
