/*
 * Plays a fixed timeline of cues that retarget damped springs, so a pose value glides to its new
 * target instead of jumping. A step moves the time on, hands the springs the targets and presets
 * of the cues it passes, then integrates in short sub-steps. While work goes on, the time is held
 * just short of the closing cues; when work stops, it jumps to them and runs on until the springs
 * rest.
 */
#include "ui/design/talvolivemotion.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <utility>

namespace talvo {

namespace {

using Name = TalvoLiveMotion::Name;
using Preset = TalvoLiveMotion::Preset;

struct Constants
{
    double stiffness;
    double damping;
};

Constants constantsOf(Preset preset)
{
    switch (preset) {
    case Preset::body:
        return {120, 16};
    case Preset::jelly:
        return {260, 13};
    case Preset::pop:
        return {280, 15};
    case Preset::fast:
        return {500, 30};
    case Preset::slow:
        return {26, 10};
    case Preset::melt:
        return {55, 13};
    case Preset::spread:
        return {70, 7};
    }
    return {120, 16};
}

struct Cue
{
    double time;
    std::initializer_list<std::pair<Name, double>> targets;
    Preset preset;
};

constexpr double pi = std::numbers::pi;

// Must stay sorted by time, since advance stops at the first cue that is still to come. The
// closing turn goes on to 2 * pi, the face's front again.
const Cue cues[] = {
    {0.0, {{Name::ry, -0.3}, {Name::sq, 0.92}}, Preset::fast},
    {0.2, {{Name::ry, pi}, {Name::sq, 1}, {Name::inflate, 1}, {Name::scale, 0.5}}, Preset::body},
    {0.5, {{Name::dR, 1}}, Preset::pop},
    {0.5, {{Name::scale, 0.04}}, Preset::melt},
    {0.6, {{Name::dSpread, 1}}, Preset::spread},
    {1.1, {{Name::dBounce, 1}}, Preset::slow},
    {4.0, {{Name::dBounce, 0}}, Preset::fast},
    {4.1, {{Name::dSpread, 0}}, Preset::spread},
    {4.25, {{Name::scale, 0.5}}, Preset::melt},
    {4.45, {{Name::inflate, 0.17}, {Name::scale, 1}, {Name::ry, 2 * pi}}, Preset::body},
    {4.5, {{Name::dR, 0}}, Preset::body},
};
constexpr int cueCount = int(std::size(cues));

int firstClosingCue()
{
    int index = 0;
    while (index < cueCount && cues[index].time < TalvoLiveMotion::closingTime)
        ++index;
    return index;
}

} // namespace

TalvoLiveMotion::TalvoLiveMotion(bool prewarm)
{
    // Listed in the order of Name. Value and target are equal, so nothing moves until a cue sets a
    // new target.
    const std::pair<double, Preset> rest[nameCount] = {{0, Preset::body}, {1, Preset::jelly}, {0.17, Preset::pop},
                                                       {1, Preset::body}, {0, Preset::pop},   {0, Preset::spread},
                                                       {0, Preset::body}};
    for (std::size_t i = 0; i < nameCount; ++i)
        springs[i] = {rest[i].first, 0, rest[i].first, rest[i].second};
    advance(0);
    if (prewarm) {
        constexpr double frame = 1.0 / 60;
        for (int i = 0; i < 240; ++i) {
            clock += frame;
            // 240 frames of 1/60 s make the four seconds; the cap of 3.999 keeps the closing cues
            // unplayed.
            advance(std::min(time + frame, closingTime - 0.001));
            integrate(frame, 4);
        }
    }
}

void TalvoLiveMotion::advance(double to)
{
    // A long step may pass several cues, and the later one wins for a shared spring. Value and
    // velocity are left alone, which keeps the motion continuous.
    while (next < cueCount && cues[next].time <= to) {
        for (const auto &[name, target] : cues[next].targets) {
            Spring &spring = springs[std::size_t(name)];
            spring.target = target;
            spring.preset = cues[next].preset;
        }
        ++next;
    }
    time = to;
}

void TalvoLiveMotion::step(bool working, double dt)
{
    if (settled)
        return;
    dt = std::min(dt, maximumFrame);
    clock += dt;
    double to = 0;
    if (working) {
        // Work that resumes during the closing half replays the timeline from its first cue, with
        // the springs starting from where they are.
        if (time >= closingTime) {
            next = 0;
            advance(0);
        }
        to = std::min(time + dt, closingTime - 0.001);
    } else if (time < closingTime) {
        // Skips opening cues not yet played: work that stops at 1.0 s goes to index 6, so the
        // bounce due at 1.1 never starts.
        next = firstClosingCue();
        time = closingTime;
        to = closingTime + dt;
    } else {
        to = time + dt;
    }
    advance(to);
    integrate(dt, std::max(1, int(std::ceil(dt * subStepsPerSecond))));
    // The last cue is at 4.5; before it, springs could rest on a passing target. Velocity is
    // tested too, as a swinging spring crosses its target at speed.
    if (!working && time > 4.5) {
        settled = std::all_of(springs.begin(), springs.end(), [](const Spring &spring) {
            return std::abs(spring.target - spring.value) < 0.001 && std::abs(spring.velocity) < 0.01;
        });
    }
}

void TalvoLiveMotion::integrate(double dt, int subSteps)
{
    const double h = dt / subSteps;
    for (int i = 0; i < subSteps; ++i) {
        for (Spring &spring : springs) {
            const Constants constants = constantsOf(spring.preset);
            // Velocity is updated first and the value then uses the new one, which keeps stiff
            // springs stable at these sub-steps.
            spring.velocity +=
                h * ((spring.target - spring.value) * constants.stiffness - spring.velocity * constants.damping);
            spring.value += h * spring.velocity;
        }
    }
}

} // namespace talvo
