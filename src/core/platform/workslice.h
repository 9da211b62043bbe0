#pragma once

// A long run of work on the main thread done in slices, with a turn of the event loop between
// them: the window paints, input is read and a quit is heard however long the run is.
//
//     WorkSlice slice;
//     for (const Piece &piece : pieces) {
//         handle(piece);
//         if (slice.spent())
//             co_await slice.nextTurn(); // then check the owner: it may be gone
//     }

#include <QCoroTask>
#include <QElapsedTimer>

#include <chrono>

namespace talvo {

class WorkSlice
{
public:
    // Half a frame: the slice and what its listeners do after it fit within one.
    static constexpr std::chrono::milliseconds budget{8};

    WorkSlice() { m_clock.start(); }

    // Whether the slice has had its time.
    bool spent() const { return m_clock.elapsed() >= budget.count(); }
    // Returns after the event loop has turned, with a new slice begun.
    QCoro::Task<> nextTurn();

private:
    QElapsedTimer m_clock;
};

} // namespace talvo
