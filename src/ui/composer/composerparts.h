#pragma once

// What a message box is made with besides its page's own actions. The shell builds one value
// per box, whole, and each page takes from it what its box offers: no box is wired with a
// part of the composer and left without the rest.

#include <QPointer>

#include <functional>

class QObject;
class QString;

namespace talvo {

class IslandModel;
class Settings;
class Tray;
class Voice;

struct ComposerParts
{
    // The tray the box shares with the other boxes of the main composer (Home and the
    // conversation); none: the box's page keeps a tray of its own.
    Tray *tray = nullptr;
    Voice *voice = nullptr; // none: the box does not listen
    // Whose talk key, while held, has the box's talk button wait; none: never held.
    QPointer<const IslandModel> talkKey;
    Settings *drafts = nullptr; // where the box's draft is kept; none: not kept
    // "Manage accounts" in the gauge: opens the accounts page of the settings.
    std::function<void()> openAccounts;
    // Sends typed text to Talvo with the tray's attachments, computer and tasks, and empties the tray.
    std::function<void(const QString &text)> send;
};

// Calls `listening` with whether the talk key is held, now and on each change while
// `receiver` lives; with no talk key, once with false.
void followTalkKey(const ComposerParts &parts, QObject *receiver, const std::function<void(bool listening)> &listening);
// Calls `shown` with whether the card of a voice talk shows: while the talk key listens, and
// for the moment the talk that ended has a sentence to say; with no talk key, once with false.
void followTalkCard(const ComposerParts &parts, QObject *receiver, const std::function<void(bool shown)> &shown);

} // namespace talvo
