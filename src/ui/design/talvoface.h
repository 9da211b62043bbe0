#pragma once

// The mascot faces: the still face shown where the character's page is not, and the live
// face that turns into three bouncing dots while an agent works and back when it stops.

#include "ui/design/animationclock.h"
#include "ui/design/onscreen.h"
#include "ui/design/ownground.h"
#include "ui/design/talvolivemotion.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QWidget>

#include <array>
#include <optional>

class QPainter;

namespace talvo {

namespace FaceColors {
inline constexpr QColor body{241, 241, 238};
inline constexpr QColor eye{13, 13, 14};
} // namespace FaceColors

// A rounded square with two capsule eyes, `size` wide and 0.82 × size high.
class TalvoFace : public QWidget
{
    Q_OBJECT
public:
    explicit TalvoFace(qreal size, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_size;
};

// What a frame of the live face is drawn from: motions with the same pose draw the same frame,
// as the working dots do while all three rest between their bounces.
struct LiveFacePose
{
    double ry = 0;
    double sq = 1;
    double scale = 1;
    double dR = 0;
    double spread = 0;
    double inflate = 0; // from 0 (the face) to 1 (the ball)
    std::array<double, 3> lift{}; // each dot's height above its rest, in grid units

    static LiveFacePose of(const TalvoLiveMotion &motion);
    bool operator==(const LiveFacePose &) const = default;
};

// The frames of one live face, drawn into the same image and blur buffers each time; a frame
// asked for again with the pose, side and pixel ratio of the last one is not drawn again.
class LiveFaceFrames
{
public:
    // The frame in a `side` × `side` square at its top-left corner. Where the dots show, body and
    // dots melt into one shape.
    const QImage &frame(const LiveFacePose &pose, int side, qreal devicePixelRatio);

private:
    void draw(const LiveFacePose &pose, int side, qreal devicePixelRatio);
    void blurAlpha(int radius);

    struct Drawn
    {
        LiveFacePose pose;
        int side;
        qreal devicePixelRatio;
        bool operator==(const Drawn &) const = default;
    };
    std::optional<Drawn> m_drawn;
    QImage m_image;
    QList<int> m_alpha;
    QList<int> m_across;
};

// One frame of the live face, drawn afresh.
QImage liveFaceFrame(const TalvoLiveMotion &motion, int side, qreal devicePixelRatio = 1);
// The three still dots that stand for the live face with reduce motion on.
void paintStillDots(QPainter &painter, const QRectF &square);

class TalvoFaceLive : public QWidget
{
    Q_OBJECT
public:
    // `working`: work was already under way when the face appeared, so it starts in the
    // working pose (live) or plays only its closing half (not live).
    TalvoFaceLive(bool live, qreal size, bool working, QWidget *parent = nullptr);

    void setLive(bool live);
    bool isLive() const { return m_live; }
    void setGround(Ground ground) { m_ground.set(std::move(ground)); }

    // The motion being played; none while the still mark shows.
    const std::optional<TalvoLiveMotion> &motion() const { return m_motion; }
    bool isAnimating() const;
    // Frames drawn from the motion so far.
    int framesDrawn() const { return m_frames; }

    // Moves the motion on by `dt` seconds, as a frame of the clock does, and repaints the face
    // if that changes what it shows.
    void stepMotion(double dt);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void followLive();
    void followClock();
    // A frame of the clock: the motion moves on by the time since the last one.
    void advance();

    bool m_live;
    qreal m_size;
    bool m_working;
    std::optional<TalvoLiveMotion> m_motion;
    std::optional<qint64> m_last; // clock milliseconds of the previous frame
    int m_frames = 0;
    LiveFaceFrames m_frameBuffers;
    ClockSubscription m_clock{this, AnimationClock::Rate::frame, [this] { advance(); }};
    OnScreenWatch m_onScreen{this, [this] { followClock(); }};
    OwnGround m_ground{this};
};

} // namespace talvo
