#pragma once

// The name of the place where the runner runs, as sentences use it: this computer's name is
// a common noun, written with a capital where it starts a sentence or stands alone ("This
// computer") and lower-case inside a sentence ("Couldn't read the plug-ins on this
// computer"). Another place's name (a host) stands as it is everywhere.

#include <QString>

namespace talvo {

// This computer's name as it stands alone: "This computer".
QString thisComputerName();

// A place's name inside a sentence: "this computer" for this computer, another as it stands.
QString placeInSentence(const QString &place);

} // namespace talvo
