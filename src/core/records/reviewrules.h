#pragma once

#include <QString>

namespace talvo {

struct Review;

// Whether a review that asked for changes has run out of rounds, so the user must take over.
bool gaveUp(const Review &review);

// The sentence that hands such a job over to the user.
QString handOffText(const Review &review);

} // namespace talvo
