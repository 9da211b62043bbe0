#include "core/composer/talkkeymachine.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace std::chrono_literals;
using Machine = TalkKeyMachine;

QString name(TalkKey::Event event)
{
    switch (event.kind) {
    case TalkKey::Event::Kind::press:
        return QStringLiteral("press");
    case TalkKey::Event::Kind::start:
        return QStringLiteral("start");
    case TalkKey::Event::Kind::handsFree:
        return QStringLiteral("handsFree");
    case TalkKey::Event::Kind::send:
        return QStringLiteral("send");
    case TalkKey::Event::Kind::cancel:
        return QStringLiteral("cancel");
    }
    return {};
}

// A machine on a hand-moved clock, with what it reported, grabbed and swallowed.
struct Rig
{
    Rig()
        : machine({
            [this](TalkKey::Event event) { reports.append(name(event)); },
            [this](std::chrono::milliseconds delay) { due = now + delay; },
            [this] { due.reset(); },
            [this](Machine::Grabs grabs) {
                grabbed.append(QString::fromLatin1(grabs.escape ? "E" : "")
                               + QString::fromLatin1(grabs.space ? "S" : ""));
            },
        })
    {
    }

    // One step: "ca" Ctrl+Alt alone down, "ca+shift", "ca+super", "super", "none" (all up),
    // "w300" waits 300 ms, "space", "space*" (a repeat), "space^" (up), "esc", "a" (a
    // letter), "click", "wheel".
    void step(const QString &token)
    {
        bool swallowed = false;
        if (token.startsWith(u'w')) {
            now += std::chrono::milliseconds(token.mid(1).toInt());
            if (due && *due <= now) {
                due.reset();
                machine.holdElapsed();
            }
            return;
        }
        if (token == u"ca")
            swallowed = machine.modifiersChanged({true, true, false, false});
        else if (token == u"ca+shift")
            swallowed = machine.modifiersChanged({true, true, true, false});
        else if (token == u"ca+super")
            swallowed = machine.modifiersChanged({true, true, false, true});
        else if (token == u"super")
            swallowed = machine.modifiersChanged({false, false, false, true});
        else if (token == u"none")
            swallowed = machine.modifiersChanged({});
        else if (token == u"space")
            swallowed = machine.keyDown(Machine::KeyRole::space, false);
        else if (token == u"space*")
            swallowed = machine.keyDown(Machine::KeyRole::space, true);
        else if (token == u"space^")
            swallowed = machine.keyUp(Machine::KeyRole::space);
        else if (token == u"esc")
            swallowed = machine.keyDown(Machine::KeyRole::escape, false);
        else if (token == u"a")
            swallowed = machine.keyDown(Machine::KeyRole::other, false);
        else if (token == u"click")
            swallowed = machine.buttonDown(1);
        else if (token == u"wheel")
            swallowed = machine.buttonDown(5);
        else
            ADD_FAILURE() << "unknown step " << token.toStdString();
        if (swallowed)
            swallows.append(token);
    }

    std::chrono::milliseconds now{0};
    std::optional<std::chrono::milliseconds> due;
    QStringList reports;
    QStringList grabbed; // each change of the grabs: E Escape, S Space, "" nothing
    QStringList swallows;
    Machine machine;
};

TEST(TalkKeyMachineTest, TheRulesOfTheKey)
{
    struct Case
    {
        const char *steps;
        const char *reports;
        const char *swallowed;
        const char *grabs; // every change, in order
    };
    const Case cases[] = {
        // A tap starts nothing.
        {"ca w100 none", "press", "", "S ."},
        // Held a second: start after 0.2 s, send on release; Escape is grabbed only while talking.
        {"ca w199 w1 w800 none", "press start send", "", "S ES ."},
        // Space while held goes hands-free at once; its repeats and its key-up are swallowed.
        {"ca w100 space space* space^ none", "press start handsFree", "space space* space^", "S ES E"},
        // Hands-free: letters and clicks change nothing; the next Ctrl+Alt sends.
        {"ca w300 space space^ none a click ca", "press start handsFree press send", "space space^", "S ES E ."},
        // Hands-free: Escape cancels and is swallowed.
        {"ca space space^ none esc", "press start handsFree cancel", "space space^ esc", "S ES E ."},
        // Shift joining a held talk cancels it; the change itself passes.
        {"ca w300 ca+shift", "press start cancel", "", "S ES ."},
        // Super first, then Ctrl and Alt: the stop-all chord, never a talk.
        {"super ca+super w300 none", "", "", ""},
        // Ctrl+Alt then Super: a press, then a quiet drop before 0.2 s, a cancel after.
        {"ca w100 ca+super w300", "press", "", "S ."},
        {"ca w300 ca+super", "press start cancel", "", "S ES ."},
        // A letter or a click mid-hold cancels and still arrives.
        {"ca w300 a", "press start cancel", "", "S ES ."},
        {"ca w300 click", "press start cancel", "", "S ES ."},
        // Escape when nobody talks is delivered.
        {"esc", "", "", ""},
        // A wheel turn is not a click.
        {"ca w300 wheel none", "press start send", "", "S ES ."},
    };
    for (const Case &one : cases) {
        Rig rig;
        for (const QString &token : QString::fromLatin1(one.steps).split(u' '))
            rig.step(token);
        const QString steps = QString::fromLatin1(one.steps);
        EXPECT_EQ(rig.reports.join(u' '), QString::fromLatin1(one.reports)) << steps.toStdString();
        EXPECT_EQ(rig.swallows.join(u' '), QString::fromLatin1(one.swallowed)) << steps.toStdString();
        QStringList grabs = rig.grabbed;
        for (QString &grab : grabs)
            if (grab.isEmpty())
                grab = QStringLiteral(".");
        EXPECT_EQ(grabs.join(u' '), QString::fromLatin1(one.grabs)) << steps.toStdString();
    }
}

TEST(TalkKeyMachineTest, EndingFromOutsideReleasesTheGrabsAndTheTimer)
{
    Rig rig;
    rig.step(QStringLiteral("ca"));
    rig.machine.end(TalkKey::Event::cancel());
    EXPECT_FALSE(rig.due) << "the hold timer is stopped";
    rig.step(QStringLiteral("w300"));
    EXPECT_EQ(rig.reports.join(u' '), QStringLiteral("press cancel"));
    EXPECT_EQ(rig.grabbed.join(u','), QStringLiteral("S,"));
}

} // namespace
} // namespace talvo::test
