#pragma once

// Says a sentence to a screen reader without moving the focus, for what arrives on its own: a
// reply, an item that needs the user, a task's end, the failure of the user's action.
//
// Qt has no announcement request, its Alert event never reaches AT-SPI, and Orca ignores name
// and text changes of anything but the focus. What Orca does speak, from any window of the
// application or from none, is an object of the notification role that starts showing: it says
// "notification" and the object's name. So each sentence is such an object, outside every window,
// named by the sentence for good and shown once. Sentences given in one turn of the event loop
// are said together, so that the last does not cut off the others.
//
//     announce(tr("Talvo didn't catch that"));

#include <QList>
#include <QObject>
#include <QString>

class QAccessibleInterface;

namespace talvo {

// A blank sentence says nothing.
void announce(const QString &sentence);

// The application's one announcer, which announce() feeds.
class Announcer : public QObject
{
    Q_OBJECT
public:
    static Announcer &shared();

    void add(const QString &sentence);

Q_SIGNALS:
    // A notification showed, as a screen reader finds it; its name is what was said.
    void shown(QAccessibleInterface *notification);

private:
    explicit Announcer(QObject *parent);
    void sayGathered();

    QList<QString> m_gathered; // given in this turn of the event loop
    QList<QObject *> m_said; // the last few, oldest first
};

} // namespace talvo
