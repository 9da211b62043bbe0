/*
 * Ends a slice by yielding to the event loop through a zero-length sleep, then restarts its clock.
 */
#include "core/platform/workslice.h"

#include "core/platform/sleep.h"

namespace talvo {

QCoro::Task<> WorkSlice::nextTurn()
{
    co_await sleepFor(std::chrono::milliseconds(0));
    // Restarted only after the wait, so time the loop spent on other events isn't charged to the
    // new slice.
    m_clock.start();
}

} // namespace talvo
