#pragma once

// What a screen reader hears announced while one of these lives: the name of each object of
// the notification role that starts showing, which Orca says wherever the focus is. Caught
// through Qt's accessibility update handler, with accessibility switched on meanwhile.

#include <QList>
#include <QString>

class QAccessibleEvent;
class QAccessibleInterface;

namespace talvo::test {

class HeardAnnouncements
{
public:
    HeardAnnouncements();
    ~HeardAnnouncements();
    HeardAnnouncements(const HeardAnnouncements &) = delete;
    HeardAnnouncements &operator=(const HeardAnnouncements &) = delete;

    // In the order heard.
    const QList<QString> &sentences() const { return m_sentences; }
    // The objects that showed, as a screen reader would find them.
    const QList<QAccessibleInterface *> &shown() const { return m_shown; }
    void clear()
    {
        m_sentences.clear();
        m_shown.clear();
    }

private:
    static void heard(QAccessibleEvent *event);

    QList<QString> m_sentences;
    QList<QAccessibleInterface *> m_shown;
    bool m_wasActive;
};

} // namespace talvo::test
