#pragma once

#include <QString>

namespace talvo {

// The stages the talk pill shows; no stage while the pill is hidden.
enum class TalkStage { listening, thinking, replied };

// Bookkeeping of one spoken turn: what happened since the words were sent.
struct TalkTurn
{
    bool handsFreeAsk = false; // the request was spoken hands-free
    bool endedSinceSend = false; // the key was pressed again since the send
    bool stoppedSinceSend = false; // everything was stopped since the send
    bool relistening = false; // listening again after a reply that asked back
    bool announced = false; // the last reply was read out

    // What to do with a spoken request's reply. Forgets `handsFreeAsk` whatever it answers.
    enum class Decision {
        showHeld = 0, // show it; the key is held, so it is not read out
        announce = 1, // show it and read it out
        dismiss = 2, // nothing to show
        listenAgain = 3, // a hands-free ask was answered: listen again
        listening = 4, // the user is already talking again
    };
    Decision replied(const QString &text, bool keyHeld, bool listening);

    bool operator==(const TalkTurn &) const = default;
};

} // namespace talvo
