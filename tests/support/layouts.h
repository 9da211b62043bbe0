#pragma once

// Waiting for the layouts a change queued:
//
//     rows.append(...);                       // queues layout requests up the widget tree
//     ASSERT_TRUE(test::settleLayouts());     // every widget stands where its layout puts it

namespace talvo::test {

// Delivers what is queued, with the zero-delay timers that fall due (a change told in a batch, a
// rebuild, the Tab order that follows a layout), a turn of the event loop at a time until three
// turns in a row bring no widget a layout request or a polish. Layouts climb the widget tree a
// turn at a time, however fast the machine. False when they had not settled by the helpers'
// deadline.
bool settleLayouts();

} // namespace talvo::test
