/*
 * Decides when a job's reviews stop asking for changes and words the hand-off to the user.
 */
#include "core/records/reviewrules.h"

#include "core/records/review.h"

namespace talvo {

bool gaveUp(const Review &review)
{
    if (review.verdict != Review::Verdict::changesRequested)
        return false;
    // Version 2 looks at the round alone: round 3 goes on, round 4 gives up.
    if (review.policyVersion == 2)
        return review.round > 3;
    // When recorded, this flag decides whatever the round, even if it is false.
    if (review.repeated)
        return *review.repeated;
    return review.round > 1;
}

QString handOffText(const Review &review)
{
    // An empty optional doesn't equal true, so it falls through to the count.
    if (review.repeated == true)
        return QStringLiteral("Talvo's review found a blocker it asked to fix before. Take it from here.");
    return QStringLiteral("Talvo requested changes %1 times. Take it from here.").arg(review.round);
}

} // namespace talvo
