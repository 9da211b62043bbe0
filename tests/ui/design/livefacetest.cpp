#include "core/platform/reducemotion.h"
#include "support/awaittask.h"
#include "support/paintwatch.h"
#include "support/screens.h"
#include "ui/design/animationclock.h"
#include "ui/design/palette.h"
#include "ui/design/talvoface.h"
#include "ui/design/talvolivemotion.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace talvo {
namespace {

using Name = TalvoLiveMotion::Name;

// A motion with every spring at rest on the given values.
TalvoLiveMotion posed(std::initializer_list<std::pair<Name, double>> values)
{
    TalvoLiveMotion motion;
    for (auto &spring : motion.springs)
        spring.target = spring.value, spring.velocity = 0;
    for (const auto &[name, value] : values) {
        auto &spring = motion.springs[std::size_t(name)];
        spring.value = spring.target = value;
    }
    return motion;
}

bool sameSprings(const TalvoLiveMotion &a, const TalvoLiveMotion &b)
{
    for (std::size_t i = 0; i < TalvoLiveMotion::nameCount; ++i)
        if (std::abs(a.springs[i].value - b.springs[i].value) > 1e-12
            || std::abs(a.springs[i].velocity - b.springs[i].velocity) > 1e-12)
            return false;
    return true;
}

TEST(LiveMotion, APrewarmedMotionStartsAsThreeBouncingDotsJustBeforeTheClose)
{
    const TalvoLiveMotion warm(true);
    EXPECT_NEAR(warm.time, 3.999, 1e-9);
    EXPECT_EQ(warm.next, 6); // every opening cue applied, no closing one
    EXPECT_NEAR(warm.value(Name::dR), 1, 0.01);
    EXPECT_NEAR(warm.value(Name::dSpread), 1, 0.05);
    EXPECT_NEAR(warm.value(Name::scale), 0.04, 0.02);
    EXPECT_NEAR(warm.value(Name::ry), std::numbers::pi, 0.01);
    EXPECT_GT(warm.spring(Name::dBounce).target, 0.99);
    EXPECT_FALSE(warm.settled);

    const TalvoLiveMotion cold;
    EXPECT_EQ(cold.next, 1); // cue 0 applies at once
    EXPECT_EQ(cold.value(Name::inflate), 0.17);
    EXPECT_EQ(cold.spring(Name::ry).target, -0.3);
}

TEST(LiveMotion, AStalledSecondIsIntegratedAsOneTwentiethIn12SubSteps)
{
    TalvoLiveMotion stalled(false);
    stalled.step(true, 1.0);
    TalvoLiveMotion capped(false);
    capped.step(true, 0.05);
    EXPECT_TRUE(sameSprings(stalled, capped));
    EXPECT_DOUBLE_EQ(stalled.clock, 0.05);
    EXPECT_DOUBLE_EQ(stalled.time, 0.05);

    // The turn's spring by hand: 12 sub-steps of 0.05 / 12 s, stiffness 500, damping 30.
    double value = 0, velocity = 0;
    for (int i = 0; i < 12; ++i) {
        velocity += 0.05 / 12 * ((-0.3 - value) * 500 - velocity * 30);
        value += 0.05 / 12 * velocity;
    }
    EXPECT_NEAR(stalled.value(Name::ry), value, 1e-12);
    EXPECT_NEAR(stalled.spring(Name::ry).velocity, velocity, 1e-12);
}

TEST(LiveMotion, StoppingDuringTheOpeningSkipsToTheClose)
{
    TalvoLiveMotion motion;
    for (int i = 0; i < 15; ++i)
        motion.step(true, 0.02); // 0.3 s: cues 0 and 1 applied
    ASSERT_EQ(motion.next, 2);
    motion.step(false, 0.02);
    EXPECT_NEAR(motion.time, 4.02, 1e-9);
    EXPECT_EQ(motion.next, 7); // only the first closing cue has come
    EXPECT_EQ(motion.spring(Name::dR).target, 0); // the dots' cue never applied
    EXPECT_EQ(motion.spring(Name::dSpread).target, 0); // nor the spread
    EXPECT_EQ(motion.spring(Name::dBounce).preset, TalvoLiveMotion::Preset::fast);
}

TEST(LiveMotion, WorkingAgainAfterTheCloseBeganReplaysTheOpeningFromWhereItStands)
{
    TalvoLiveMotion motion(true);
    motion.step(false, 0.05);
    motion.step(false, 0.05);
    ASSERT_GE(motion.time, 4.0);
    const double inflate = motion.value(Name::inflate);
    motion.step(true, 0.02);
    EXPECT_NEAR(motion.time, 0.02, 1e-9);
    EXPECT_EQ(motion.next, 1);
    EXPECT_NEAR(motion.value(Name::inflate), inflate, 0.05); // no jump back to rest
}

TEST(LiveMotion, TheCloseSettlesAndASettledMotionNeverMovesAgain)
{
    TalvoLiveMotion motion(true);
    int frames = 0;
    while (!motion.settled && frames < 60 * 20) {
        motion.step(false, 1.0 / 60);
        ++frames;
    }
    ASSERT_TRUE(motion.settled);
    EXPECT_GT(motion.time, 4.5);
    EXPECT_NEAR(motion.value(Name::ry), 2 * std::numbers::pi, 0.001);
    EXPECT_NEAR(motion.value(Name::scale), 1, 0.001);
    const TalvoLiveMotion before = motion;
    motion.step(true, 0.05);
    EXPECT_TRUE(sameSprings(before, motion));
    EXPECT_EQ(motion.time, before.time);
}

QColor pixelAt(const QImage &frame, double gridX, double gridY)
{
    const double u = frame.width() / 24.0;
    return frame.pixelColor(int(gridX * u), int(gridY * u));
}

TEST(LiveFaceFrame, TheEyesHideOnceTheFaceHasTurnedAQuarter)
{
    struct Case
    {
        double ry;
        bool eyes;
    };
    for (const Case &c : {Case{0, true}, Case{1.2, true}, Case{std::numbers::pi / 2, false}, Case{2.5, false}}) {
        const QImage frame = liveFaceFrame(posed({{Name::ry, c.ry}, {Name::inflate, 1}}), 240);
        // The left eye's middle: eye colour while they show, body colour otherwise.
        const QColor seen = pixelAt(frame, 7.4, 13.1);
        EXPECT_EQ(seen.red() < 100, c.eyes) << "ry " << c.ry;
        EXPECT_EQ(seen.alpha(), 255) << "ry " << c.ry;
    }
}

TEST(LiveFaceFrame, TwoCloseDotsMeltTogetherAndFarOnesStayApart)
{
    // Spread 0.68 leaves a gap of 0.3 units between the left and the middle dot; at spread 1
    // it is 4.2 units.
    for (const auto &[spread, joined] : {std::pair{0.68, true}, std::pair{1.0, false}}) {
        const double radius = ((1 - spread) * 0.9 + 1) * 2.1;
        const double gapMiddle = 12 - 4.2 * spread;
        ASSERT_GT(8.4 * spread / 2, radius); // the middle of the gap is in neither dot
        const TalvoLiveMotion motion = posed({{Name::dR, 1},
                                              {Name::dSpread, spread},
                                              {Name::scale, 0.04},
                                              {Name::inflate, 1},
                                              {Name::ry, std::numbers::pi}});
        const QImage frame = liveFaceFrame(motion, 240);
        EXPECT_EQ(pixelAt(frame, gapMiddle, 14.25).alpha() == 255, joined) << "spread " << spread;
        EXPECT_EQ(pixelAt(frame, 12 - 8.4 * spread, 14.25), QColor(FaceColors::body));
    }
}

// One set of buffers drawing frame after frame draws each as a fresh one does, whatever
// changed since the last: the pose, the side, the pixel ratio, or nothing.
TEST(LiveFaceFrames, EachFrameMatchesOneDrawnAfresh)
{
    const TalvoLiveMotion face = posed({});
    const TalvoLiveMotion dots = posed({{Name::dR, 1},
                                        {Name::dSpread, 1},
                                        {Name::dBounce, 1},
                                        {Name::scale, 0.04},
                                        {Name::inflate, 1},
                                        {Name::ry, std::numbers::pi}});
    TalvoLiveMotion bounced = dots;
    bounced.clock = 0.1; // the first dot in the air
    TalvoLiveMotion turned = face;
    turned.springs[std::size_t(Name::ry)].value = 1.2;
    struct Case
    {
        const char *what;
        const TalvoLiveMotion &motion;
        int side;
        qreal ratio;
    };
    const Case cases[] = {
        {"the dots", dots, 22, 1},
        {"the same again", dots, 22, 1},
        {"at twice the pixels", dots, 22, 2},
        {"wider", dots, 30, 2},
        {"a dot in the air", bounced, 30, 2},
        {"narrower", bounced, 22, 1},
        {"the face, unblurred", face, 22, 1},
        {"turned", turned, 22, 1},
        {"the dots once more", dots, 22, 1},
    };
    LiveFaceFrames frames;
    for (const Case &c : cases)
        EXPECT_EQ(frames.frame(LiveFacePose::of(c.motion), c.side, c.ratio), liveFaceFrame(c.motion, c.side, c.ratio))
            << c.what;
}

// Through a bounce of the working dots each frame that looks different is repainted, and
// while all three dots rest between bounces the face asks for no repaint at all.
TEST(TalvoFaceLive, RepaintsTheFramesThatChangeAndNoOther)
{
    QWidget window;
    auto *face = new TalvoFaceLive(true, 48, true, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Held in the working pose long enough for every spring to stand still.
    for (int i = 0; i < 30 * 60; ++i)
        face->stepMotion(1.0 / 30);
    QCoreApplication::sendPostedEvents();
    test::PaintWatch paints(face);
    int still = 0;
    for (int frame = 0; frame < 60; ++frame) {
        const QImage before = liveFaceFrame(*face->motion(), 48);
        paints.regions.clear();
        face->stepMotion(1.0 / 30);
        QCoreApplication::sendPostedEvents();
        const bool changed = liveFaceFrame(*face->motion(), 48) != before;
        if (changed) {
            EXPECT_FALSE(paints.regions.isEmpty()) << "frame " << frame << " changed and was not repainted";
        }
        still += paints.regions.isEmpty() ? 1 : 0;
    }
    EXPECT_GT(still, 4) << "frames with every dot at rest were repainted";
}

TEST(TalvoFaceLive, StartsAndStopsItsMotionAsWorkComesAndGoes)
{
    struct Case
    {
        bool live;
        bool working;
        bool animating;
        int next; // of the motion made, -1 for none
    };
    for (const Case &c : {Case{true, false, true, 1}, Case{true, true, true, 6}, Case{false, true, true, 6},
                          Case{false, false, false, -1}}) {
        TalvoFaceLive face(c.live, 22, c.working);
        EXPECT_EQ(face.isAnimating(), c.animating);
        EXPECT_EQ(face.motion() ? face.motion()->next : -1, c.next);
    }

    // Turning live on while the close plays keeps the motion.
    TalvoFaceLive face(true, 22, true);
    face.setLive(false);
    face.stepMotion(0.05);
    ASSERT_GE(face.motion()->time, 4.0);
    face.setLive(true);
    EXPECT_GE(face.motion()->time, 4.0);
    face.stepMotion(0.02);
    EXPECT_NEAR(face.motion()->time, 0.02, 1e-9);
}

TEST(TalvoFaceLive, DrawsOnTheClockOnlyWhileShownAndUnsettled)
{
    ASSERT_FALSE(AnimationClock::shared().isRunning());
    QWidget window;
    auto *face = new TalvoFaceLive(true, 22, true, &window);
    QElapsedTimer shown;
    shown.start();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(AnimationClock::shared().isRunning());
    QTest::qWait(200);
    ASSERT_TRUE(test::waitUntil([&] { return face->framesDrawn() > 0; }));
    // At most 30 a second over the time it was shown, however long a busy machine made that,
    // with a little slack for the paints of the showing itself.
    const int drawn = face->framesDrawn();
    EXPECT_LE(drawn, shown.elapsed() * 30 / 1000 + 3);

    window.showMinimized();
    EXPECT_TRUE(test::waitUntil([] { return !AnimationClock::shared().isRunning(); }));
    window.showNormal();
    EXPECT_TRUE(test::waitUntil([] { return AnimationClock::shared().isRunning(); }));

    window.hide();
    EXPECT_FALSE(AnimationClock::shared().isRunning());
    const int hidden = face->framesDrawn();
    // Checked once a tick due by then, coarse timer's slack and all, would have come and drawn.
    ASSERT_TRUE(test::passTimer(std::chrono::milliseconds(2 * AnimationClock::interval)));
    EXPECT_EQ(face->framesDrawn(), hidden);

    // Settled, it goes still.
    window.show();
    face->setLive(false);
    for (int i = 0; i < 400 && !face->motion()->settled; ++i)
        face->stepMotion(0.05);
    ASSERT_TRUE(face->motion()->settled);
    EXPECT_FALSE(AnimationClock::shared().isRunning());
}

TEST(TalvoFaceLive, WithReduceMotionShowsStillFormsAndNeverTicks)
{
    ReduceMotion::shared().setOn(true);
    QWidget window;
    auto *live = new TalvoFaceLive(true, 22, false, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(live->isAnimating());
    EXPECT_FALSE(AnimationClock::shared().isRunning());
    ReduceMotion::shared().setOn(false);
    EXPECT_TRUE(AnimationClock::shared().isRunning());
}

// Faces side by side, each with a caption.
QWidget *captioned(QWidget *face, const QString &caption)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setSpacing(10);
    layout->addWidget(face, 0, Qt::AlignHCenter);
    auto *label = new QLabel(caption);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, Palette::textSecondary);
    label->setPalette(colours);
    layout->addWidget(label, 0, Qt::AlignHCenter);
    return box;
}

// Each face drawn as the row shows it.
QList<QImage> pictures(const QList<QWidget *> &faces)
{
    QList<QImage> drawn;
    for (QWidget *face : faces)
        drawn.append(face->grab().toImage());
    return drawn;
}

// The still face and the live one at three moments, then the two still forms of reduce motion:
// each picture differs from every other one.
TEST(FaceScreens, StillAndLiveFaces)
{
    QWidget row;
    auto *layout = new QHBoxLayout(&row);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(28);
    QList<QWidget *> faces{new TalvoFace(96)};
    layout->addWidget(captioned(faces.first(), QStringLiteral("still face")));
    for (double seconds : {0.6, 2.0, 4.3}) {
        auto *face = new TalvoFaceLive(true, 96, false);
        for (int frame = 0; frame < int(std::min(seconds, 2.0) * 60); ++frame)
            face->stepMotion(1.0 / 60);
        if (seconds > 4) {
            face->setLive(false);
            for (int frame = 0; frame < 18; ++frame)
                face->stepMotion(1.0 / 60);
        }
        faces.append(face);
        layout->addWidget(captioned(face, QStringLiteral("live at %1 s").arg(seconds)));
    }
    test::saveScreen(&row, QStringLiteral("live-face"));
    const QList<QImage> drawn = pictures(faces);
    for (qsizetype i = 0; i < drawn.size(); ++i)
        for (qsizetype j = i + 1; j < drawn.size(); ++j)
            EXPECT_NE(drawn[i], drawn[j]) << "faces " << i << " and " << j << " look the same";

    // With reduce motion: the still dots while live, the mark otherwise.
    QWidget still;
    auto *pair = new QHBoxLayout(&still);
    pair->setContentsMargins(24, 24, 24, 24);
    pair->setSpacing(28);
    auto *dots = new TalvoFaceLive(true, 96, false);
    auto *mark = new TalvoFaceLive(false, 96, false);
    pair->addWidget(captioned(dots, QStringLiteral("still dots")));
    pair->addWidget(captioned(mark, QStringLiteral("still mark")));
    ReduceMotion::shared().setOn(true);
    test::saveScreen(&still, QStringLiteral("live-face-still"));
    const QList<QImage> reduced = pictures({dots, mark});
    dots->stepMotion(0.5);
    const QImage later = dots->grab().toImage();
    ReduceMotion::shared().setOn(false);
    EXPECT_NE(reduced[0], reduced[1]) << "the dots look like the mark";
    EXPECT_NE(reduced[0], drawn[1]) << "the still dots look like the live face";
    EXPECT_EQ(later, reduced[0]) << "the still dots moved";
}

} // namespace
} // namespace talvo
