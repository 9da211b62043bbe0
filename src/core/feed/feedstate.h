#pragma once

// What the feed mirrors of the runner, as one plain value that FeedStore alone changes.

#include "core/feed/jobrows.h"

namespace talvo {

struct FeedState
{
    // The jobs, and how many of them work or wait: the counts always agree with the rows.
    JobRows jobs;
    qint64 working = 0;
    qint64 waiting = 0;
};

} // namespace talvo
