#include "ui/design/announcer.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QTimer>

namespace talvo {

namespace {

// A screen reader asks for the name after the event, when later sentences may have come: the
// last few stay, each with its own words.
constexpr qsizetype keptAnnouncements = 8;

// One said sentence: the notification's name, never changed. It sits beside the windows, under
// the application, which does not list it: nothing walking the tree ever reads it again.
class AnnouncementAccessible : public QAccessibleObject
{
public:
    AnnouncementAccessible(QObject *object, QString sentence)
        : QAccessibleObject(object)
        , m_sentence(std::move(sentence))
    {
    }

    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(QCoreApplication::instance());
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text kind) const override { return kind == QAccessible::Name ? m_sentence : QString(); }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override { return {}; }

private:
    QString m_sentence;
};

class Announcer : public QObject
{
public:
    explicit Announcer(QObject *parent)
        : QObject(parent)
    {
        m_gather.setSingleShot(true);
        m_gather.setInterval(0);
        connect(&m_gather, &QTimer::timeout, this, &Announcer::sayGathered);
    }

    void add(const QString &sentence)
    {
        m_gathered.append(sentence);
        m_gather.start();
    }

private:
    void sayGathered()
    {
        const QString sentence = m_gathered.join(u' ');
        m_gathered.clear();
        // Without a screen reader nobody listens.
        if (!QAccessible::isActive())
            return;
        auto *said = new QObject(this);
        auto *accessible = new AnnouncementAccessible(said, sentence);
        QAccessible::registerAccessibleInterface(accessible);
        m_said.append(said);
        while (m_said.size() > keptAnnouncements)
            delete m_said.takeFirst();
        QAccessibleEvent shown(accessible, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&shown);
    }

    QTimer m_gather;
    QList<QString> m_gathered;
    QList<QObject *> m_said;
};

} // namespace

void announce(const QString &sentence)
{
    const QString words = sentence.trimmed();
    if (words.isEmpty() || !QCoreApplication::instance())
        return;
    static QPointer<Announcer> announcer;
    if (!announcer)
        announcer = new Announcer(QCoreApplication::instance());
    announcer->add(words);
}

} // namespace talvo
