/*
 * Gives the watch a callback that sends each kind of sight to the matching method of the
 * character.
 */
#include "ui/character/pointerfeed.h"

#include "ui/character/talvocharacter.h"
#include "ui/design/pointerwatch.h"

#include <QPointer>

namespace talvo {

void feedCharacter(PointerWatch &watch, TalvoCharacter &character)
{
    // Captured by value, this pointer turns null when the character is destroyed, so the callback
    // may outlive it.
    QPointer<TalvoCharacter> held(&character);
    watch.setSend([held](const PointerWatch::Sight &sight) {
        if (!held)
            return;
        if (const auto *look = std::get_if<PointerWatch::Look>(&sight))
            held->look(look->point);
        else if (const auto *notice = std::get_if<PointerWatch::Notice>(&sight))
            held->notice(notice->point);
        else if (const auto *poke = std::get_if<PointerWatch::Poke>(&sight))
            held->poke(poke->point);
    });
}

} // namespace talvo
