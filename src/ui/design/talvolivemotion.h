#pragma once

// The live face's choreography: seven springs driven by a timeline of cues. The face turns,
// puffs into a ball and melts into three bouncing dots while work goes on, then turns back
// into the face and settles. A plain value; drawing is elsewhere.

#include <array>
#include <cstddef>

namespace talvo {

struct TalvoLiveMotion
{
    // In the order the springs are integrated.
    enum class Name { ry, sq, inflate, scale, dR, dSpread, dBounce };
    static constexpr std::size_t nameCount = 7;
    static constexpr std::array<Name, nameCount> allNames{Name::ry, Name::sq,      Name::inflate, Name::scale,
                                                          Name::dR, Name::dSpread, Name::dBounce};

    enum class Preset { body, jelly, pop, fast, slow, melt, spread };

    struct Spring
    {
        double value = 0;
        double velocity = 0;
        double target = 0;
        Preset preset = Preset::body;
    };

    // The first cue of the closing half; the working part holds just before it.
    static constexpr double closingTime = 4.0;
    static constexpr double maximumFrame = 0.05;
    static constexpr int subStepsPerSecond = 240;

    // At rest; with `prewarm` run through four seconds of work, so it starts in the working pose.
    explicit TalvoLiveMotion(bool prewarm = false);

    // Applies every cue whose time has come.
    void advance(double to);
    // One frame of `dt` seconds, capped at 0.05 s.
    void step(bool working, double dt);

    const Spring &spring(Name name) const { return springs[std::size_t(name)]; }
    double value(Name name) const { return spring(name).value; }

    std::array<Spring, nameCount> springs{};
    double time = 0;
    int next = 0;
    double clock = 0; // drives the bounce wave
    bool settled = false;

private:
    void integrate(double dt, int subSteps);
};

} // namespace talvo
