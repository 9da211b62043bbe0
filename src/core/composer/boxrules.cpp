/*
 * Works out, as plain values, what the message box shows and does: dictated words joined to the
 * text, the state of the trailing buttons, the meaning of a key press, and the titles of computers
 * and tasks. Nothing is kept between calls, so a caller asks again when an input changes. The one
 * side effect is the `stop` callback, which an Escape runs. Slot words leave here in English,
 * merely marked for translation, while titles are translated before they are returned.
 */
#include "core/composer/boxrules.h"

#include "core/records/characters.h"
#include "core/records/jobrules.h"

#include <QCoreApplication>
#include <QHash>

namespace talvo {

namespace {

// The slot's words stay English here; the view translates them in the context "SendSlot".
QString slotWord(const char *word) { return QString::fromUtf8(word); }

// Titles go through the translator as a view's do, from outside any QObject.
QString boxRulesTr(const char *text) { return QCoreApplication::translate("BoxRules", text); }

} // namespace

QString joinSaid(const QString &text, const QString &said)
{
    const QString words = said.trimmed();
    // Returning `text` itself keeps its outer whitespace, which the joined result loses: " hi "
    // with blank words stays " hi ", but with "there" it becomes "hi there".
    if (words.isEmpty())
        return text;
    const QString typed = text.trimmed();
    if (typed.isEmpty())
        return words;
    return typed + u' ' + words;
}

SendSlot SendSlot::of(const Inputs &in)
{
    SendSlot slot;
    // A turn that can be stopped takes the whole slot: talk and send keep their defaults and so
    // are absent. The box's own listening comes first, so that the talk button can offer "Stop
    // listening".
    if (in.working && in.canStopTurn && !in.listening) {
        slot.stop = {true,
                     true,
                     true,
                     false,
                     QStringLiteral("stop.fill"),
                     slotWord(QT_TRANSLATE_NOOP("SendSlot", "Stop")),
                     slotWord(QT_TRANSLATE_NOOP("SendSlot", "Stop"))};
        return slot;
    }
    if (in.voice) {
        const bool shown = in.blank || in.listening;
        // While the held talk key listens the button stays visible but disabled, so a click cannot
        // start the box's own listening beside it.
        slot.talk = {true,
                     shown,
                     shown && !(in.talkKeyListening && !in.listening),
                     false,
                     in.listening ? QStringLiteral("stop.fill") : QStringLiteral("waveform"),
                     in.listening ? slotWord(QT_TRANSLATE_NOOP("SendSlot", "Stop listening"))
                                  : slotWord(QT_TRANSLATE_NOOP("SendSlot", "Talk")),
                     in.listening ? slotWord(QT_TRANSLATE_NOOP("SendSlot", "Stop listening"))
                                  : slotWord(QT_TRANSLATE_NOOP("SendSlot", "Click to talk, or hold Ctrl+Alt"))};
    } else if (in.attachments) {
        slot.talk = {true,
                     in.blank,
                     false,
                     true,
                     QStringLiteral("waveform"),
                     slotWord(QT_TRANSLATE_NOOP("SendSlot", "Hold Ctrl+Alt to talk")),
                     slotWord(QT_TRANSLATE_NOOP("SendSlot", "Hold Ctrl+Alt to talk"))};
    }
    const bool sendShown = !in.blank && !in.listening;
    // Send stays present while hidden, so it can change places with talk: a blank box shows talk,
    // typed text shows send, and listening hides send whatever the text.
    slot.send = {true,
                 sendShown,
                 sendShown,
                 false,
                 QStringLiteral("arrow.up"),
                 slotWord(QT_TRANSLATE_NOOP("SendSlot", "Send")),
                 slotWord(QT_TRANSLATE_NOOP("SendSlot", "Send"))};
    return slot;
}

EditorKey routeEditorKey(int key, Qt::KeyboardModifiers modifiers, bool composing, const std::function<bool()> &stop,
                         bool hasEscape)
{
    if (composing)
        return EditorKey::pass;
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return modifiers.testFlag(Qt::ShiftModifier) ? EditorKey::pass : EditorKey::send;
    if (key == Qt::Key_Escape) {
        // `stop` acts as well as answers, so it is called just for an Escape outside a
        // composition, and once.
        if (stop && stop())
            return EditorKey::stopped;
        return hasEscape ? EditorKey::escape : EditorKey::pass;
    }
    return EditorKey::pass;
}

QString macTitle(const QString &owner, bool free, std::optional<bool> verified)
{
    QString title =
        (free ? boxRulesTr("%1’s computer · Free") : boxRulesTr("%1’s computer · Busy")).arg(upperFirst(owner));
    // An empty optional is not equal to false, so an unknown verification adds nothing to the
    // title.
    if (verified == false)
        title += boxRulesTr(" · unverified");
    return title;
}

QString placeTitle(const QString &owner) { return boxRulesTr("On %1’s computer").arg(upperFirst(owner)); }

QList<AttachedTask> attachedTasks(const QList<QString> &ids, const std::optional<QList<Job>> &tasks)
{
    QList<AttachedTask> attached;
    // No list at all hides the attached tasks; an empty list still returns each id, titled "Task".
    if (!tasks)
        return attached;
    QHash<QString, const Job *> offered;
    for (const Job &job : *tasks) {
        // The first job of a repeated id wins. The pointers refer into `tasks`, which outlives
        // this hash.
        if (!offered.contains(job.id))
            offered.insert(job.id, &job);
    }
    for (const QString &id : ids) {
        const Job *job = offered.value(id);
        attached.append({id, job ? displayTitle(*job) : boxRulesTr("Task")});
    }
    return attached;
}

} // namespace talvo
