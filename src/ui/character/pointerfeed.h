#pragma once

// The pointer watch laid over the character's page: what it sees becomes the character's
// look, notice and poke. Sights after the character is gone are dropped.

namespace talvo {

class PointerWatch;
class TalvoCharacter;

void feedCharacter(PointerWatch &watch, TalvoCharacter &character);

} // namespace talvo
