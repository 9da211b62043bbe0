/*
 * Supplies the translated names for this computer.
 */
#include "core/records/placename.h"

#include <QCoreApplication>

namespace talvo {

namespace {

QString placeNameTr(const char *text) { return QCoreApplication::translate("PlaceName", text); }

} // namespace

QString thisComputerName() { return placeNameTr("This computer"); }

QString placeInSentence(const QString &place)
{
    // The match is against the translated text, so the place must carry the name thisComputerName
    // gives in the current language.
    return place == thisComputerName() ? placeNameTr("this computer") : place;
}

} // namespace talvo
