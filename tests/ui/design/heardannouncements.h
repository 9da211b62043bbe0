#pragma once

// What a screen reader is given to say while one of these lives: each notification the
// announcer shows (ui/design/announcer.h), which Orca says wherever the focus is, with its name.

#include <QList>
#include <QMetaObject>
#include <QString>

class QAccessibleInterface;

namespace talvo::test {

class HeardAnnouncements
{
public:
    HeardAnnouncements();
    ~HeardAnnouncements();
    HeardAnnouncements(const HeardAnnouncements &) = delete;
    HeardAnnouncements &operator=(const HeardAnnouncements &) = delete;

    // In the order shown.
    const QList<QString> &sentences() const { return m_sentences; }
    // The notifications themselves, as a screen reader finds them.
    const QList<QAccessibleInterface *> &shown() const { return m_shown; }
    void clear()
    {
        m_sentences.clear();
        m_shown.clear();
    }

private:
    QList<QString> m_sentences;
    QList<QAccessibleInterface *> m_shown;
    QMetaObject::Connection m_listening;
};

} // namespace talvo::test
