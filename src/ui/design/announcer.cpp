#include "ui/design/announcer.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QCoreApplication>
#include <QPointer>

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

} // namespace

void announce(const QString &sentence)
{
    const QString words = sentence.trimmed();
    if (!words.isEmpty() && QCoreApplication::instance())
        Announcer::shared().add(words);
}

Announcer &Announcer::shared()
{
    static QPointer<Announcer> announcer;
    if (!announcer)
        announcer = new Announcer(QCoreApplication::instance());
    return *announcer;
}

Announcer::Announcer(QObject *parent)
    : QObject(parent)
{
}

void Announcer::add(const QString &sentence)
{
    // The first sentence of a turn of the event loop asks for the saying, which takes every
    // sentence given until then.
    if (m_gathered.isEmpty())
        QMetaObject::invokeMethod(this, &Announcer::sayGathered, Qt::QueuedConnection);
    m_gathered.append(sentence);
}

void Announcer::sayGathered()
{
    auto *said = new QObject(this);
    auto *notification = new AnnouncementAccessible(said, m_gathered.join(u' '));
    m_gathered.clear();
    QAccessible::registerAccessibleInterface(notification);
    m_said.append(said);
    while (m_said.size() > keptAnnouncements)
        delete m_said.takeFirst();
    // Without a screen reader listening the event goes nowhere.
    QAccessibleEvent showing(notification, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&showing);
    Q_EMIT shown(notification);
}

} // namespace talvo
