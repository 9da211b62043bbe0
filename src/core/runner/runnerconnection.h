#pragma once

#include <QString>

namespace talvo {

// How the feed's event stream stands: reaching the runner, following it, or cut off with
// the sentence of what went wrong.
struct RunnerConnection
{
    enum class State { offline, connecting, live };

    State state = State::connecting;
    QString problem; // the sentence while offline; empty otherwise

    static RunnerConnection offline(QString problem) { return {State::offline, std::move(problem)}; }
    static RunnerConnection connecting() { return {}; }
    static RunnerConnection live() { return {State::live, {}}; }

    bool isOffline() const { return state == State::offline; }
    bool isLive() const { return state == State::live; }

    bool operator==(const RunnerConnection &) const = default;
};

} // namespace talvo
