#pragma once

// The message box's rules that need no widget: how spoken words join the text, what the
// trailing slot shows, which keys the editor keeps, and the titles of computers and tasks.

#include "core/records/api/sharing.h"
#include "core/records/job.h"

#include <QList>
#include <QString>
#include <Qt>

#include <functional>
#include <optional>

namespace talvo {

// Spoken words after what was typed, without the blank lines round either; blank words
// leave the text as it is.
QString joinSaid(const QString &text, const QString &said);

// What the box's trailing slot offers: the Stop button of a running turn, or the talk button
// under Send, the two changing places as the text turns blank.
struct SendSlot
{
    struct Inputs
    {
        bool blank = true;
        bool working = false; // a turn of the page runs
        bool canStopTurn = false;
        bool listening = false; // the box's own listening
        bool voice = false; // the box can listen itself
        bool attachments = false;
        bool talkKeyListening = false; // the held talk key listens
    };

    struct Button
    {
        bool present = false; // part of the slot at all
        bool shown = false; // full size and visible; otherwise shrunk away
        bool enabled = false;
        bool passive = false; // a picture of the talk key, not a control
        QString symbol;
        QString accessibleName;
        QString toolTip;

        bool operator==(const Button &) const = default;
    };

    Button stop;
    Button talk;
    Button send;

    static SendSlot of(const Inputs &inputs);

    bool operator==(const SendSlot &) const = default;
};

// What the editor does with a key press. Return sends unless Shift is held; Escape goes to
// `stop` first and, when that leaves it, to the page's escape. During an input-method
// composition both keys belong to the composition.
enum class EditorKey {
    send,
    stopped, // `stop` took the Escape
    escape, // the page's escape is to run
    pass, // the text edit handles the key itself
};
EditorKey routeEditorKey(int key, Qt::KeyboardModifiers modifiers, bool composing, const std::function<bool()> &stop,
                         bool hasEscape);

// "Lab’s computer · Free", with " · unverified" when the runner says it is not verified.
QString macTitle(const QString &owner, bool free, std::optional<bool> verified);
// The chip of the chosen computer: "On Lab’s computer".
QString placeTitle(const QString &owner);

// The attached task ids, in order, with the title of the offered job of that id ("Task" when
// none is offered); nothing when the box offers no tasks.
struct AttachedTask
{
    QString id;
    QString title;
    bool operator==(const AttachedTask &) const = default;
};
QList<AttachedTask> attachedTasks(const QList<QString> &ids, const std::optional<QList<Job>> &tasks);

} // namespace talvo
