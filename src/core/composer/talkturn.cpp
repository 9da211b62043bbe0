/*
 * Picks what happens with a spoken request's reply: blank text is dismissed first, then a user
 * already talking wins, then a hands-free ask, then the held key.
 */
#include "core/composer/talkturn.h"

namespace talvo {

TalkTurn::Decision TalkTurn::replied(const QString &text, bool keyHeld, bool listening)
{
    const bool askedHandsFree = handsFreeAsk;
    handsFreeAsk = false;
    if (text.trimmed().isEmpty())
        return Decision::dismiss;
    if (listening)
        return Decision::listening;
    if (askedHandsFree && !keyHeld) {
        relistening = true;
        return Decision::listenAgain;
    }
    announced = !keyHeld;
    return keyHeld ? Decision::showHeld : Decision::announce;
}

} // namespace talvo
