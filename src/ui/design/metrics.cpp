/*
 * Turns a text role into a font: the code roles take a monospaced face, the others the system face
 * with a size and, for some, a weight.
 */
#include "ui/design/metrics.h"

#include "ui/design/fonts.h"

namespace talvo {

QFont fontFor(FontRole role)
{
    switch (role) {
    case FontRole::display:
        return systemFont(22, QFont::DemiBold);
    case FontRole::pageTitle:
        return systemFont(20, QFont::DemiBold);
    case FontRole::title:
        return systemFont(14, QFont::Medium);
    case FontRole::reading:
        return systemFont(14);
    case FontRole::body:
        return systemFont(13);
    case FontRole::control:
        return systemFont(13, QFont::Medium);
    case FontRole::heading:
        return systemFont(13, QFont::DemiBold);
    case FontRole::groupHeading:
        return systemFont(13, QFont::Medium);
    case FontRole::caption:
        return systemFont(12);
    case FontRole::label:
        return systemFont(12, QFont::Medium);
    case FontRole::code:
        return monospacedFont(12);
    // Falls to the return below the switch, which also serves a value outside the enumerators;
    // with no default label, compilers can warn of a role without a case.
    case FontRole::inlineCode:
        break;
    }
    return monospacedFont(13);
}

} // namespace talvo
