#include "core/composer/boxrules.h"

#include "core/records/characters.h"
#include "core/records/jobrules.h"

#include <QHash>

namespace talvo {

QString joinSaid(const QString &text, const QString &said)
{
    const QString words = said.trimmed();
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
    if (in.working && in.canStopTurn && !in.listening) {
        slot.stop = {
            true, true, true, false, QStringLiteral("stop.fill"), QStringLiteral("Stop"), QStringLiteral("Stop")};
        return slot;
    }
    if (in.voice) {
        const bool shown = in.blank || in.listening;
        slot.talk = {true,
                     shown,
                     shown && !(in.talkKeyListening && !in.listening),
                     false,
                     in.listening ? QStringLiteral("stop.fill") : QStringLiteral("waveform"),
                     in.listening ? QStringLiteral("Stop listening") : QStringLiteral("Talk"),
                     in.listening ? QStringLiteral("Stop listening")
                                  : QStringLiteral("Click to talk, or hold Ctrl+Alt")};
    } else if (in.attachments) {
        slot.talk = {true,
                     in.blank,
                     false,
                     true,
                     QStringLiteral("waveform"),
                     QStringLiteral("Hold Ctrl+Alt to talk"),
                     QStringLiteral("Hold Ctrl+Alt to talk")};
    }
    const bool sendShown = !in.blank && !in.listening;
    slot.send = {
        true, sendShown, sendShown, false, QStringLiteral("arrow.up"), QStringLiteral("Send"), QStringLiteral("Send")};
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
        if (stop && stop())
            return EditorKey::stopped;
        return hasEscape ? EditorKey::escape : EditorKey::pass;
    }
    return EditorKey::pass;
}

QString macTitle(const QString &owner, bool free, std::optional<bool> verified)
{
    QString title =
        upperFirst(owner) + QStringLiteral("’s computer · ") + (free ? QStringLiteral("Free") : QStringLiteral("Busy"));
    if (verified == false)
        title += QStringLiteral(" · unverified");
    return title;
}

QString placeTitle(const QString &owner)
{
    return QStringLiteral("On ") + upperFirst(owner) + QStringLiteral("’s computer");
}

QList<AttachedTask> attachedTasks(const QList<QString> &ids, const std::optional<QList<Job>> &tasks)
{
    QList<AttachedTask> attached;
    if (!tasks)
        return attached;
    QHash<QString, const Job *> offered;
    for (const Job &job : *tasks) {
        if (!offered.contains(job.id))
            offered.insert(job.id, &job);
    }
    for (const QString &id : ids) {
        const Job *job = offered.value(id);
        attached.append({id, job ? displayTitle(*job) : QStringLiteral("Task")});
    }
    return attached;
}

} // namespace talvo
