/*
 * Paints a face in several forms: a plain tile with two eyes, a still row of dots, and a moving
 * face that can melt into three dots. In TalvoFaceLive, advance steps m_motion by the time the
 * shared clock has moved and asks for a repaint when the LiveFacePose changes. paintEvent hands
 * that pose to LiveFaceFrames, which redraws its image only for a new pose, size or pixel ratio.
 * Once the motion settles, the clock stops and the still mark takes over.
 */
#include "ui/design/talvoface.h"

#include "core/platform/reducemotion.h"
#include "ui/design/talvomark.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

namespace talvo {

namespace {

using Name = TalvoLiveMotion::Name;

// The body's middle on a grid of 24 by 24 units; draw scales the grid by side / 24.
constexpr QPointF centre(12, 14.25);

// The ears with their rounded outline at inflation `f`. The face holds one inflation for most
// of its frames: the outline is stroked again only when it changes.
const QPainterPath &earsOf(double f)
{
    // LiveFacePose::of gives 0 to 1, so -1 makes the first call build the outline.
    static double kept = -1;
    static QPainterPath outlined;
    if (f == kept)
        return outlined;
    QPainterPath ears;
    // Pulls an ear's tip down to its base at 6.6: the tip is at 3.6 for f = 0, at 5.1 for 0.5, and
    // flat for 1.
    const auto squash = [f](double y) { return 6.6 + (y - 6.6) * (1 - f); };
    ears.addPolygon(QPolygonF({{5.0, 6.6}, {7.9, squash(3.6)}, {8.9, 6.6}}));
    ears.closeSubpath();
    ears.addPolygon(QPolygonF({{19.0, 6.6}, {16.1, squash(3.6)}, {15.1, 6.6}}));
    ears.closeSubpath();
    QPainterPathStroker stroker;
    stroker.setWidth(1.2);
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setMiterLimit(10);
    outlined = ears;
    outlined.addPath(stroker.createStroke(ears));
    kept = f;
    return outlined;
}

} // namespace

TalvoFace::TalvoFace(qreal size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
{
    setFixedSize(int(std::ceil(size)), int(std::ceil(size * 0.82)));
    setAttribute(Qt::WA_TranslucentBackground);
}

void TalvoFace::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF frame(0, 0, m_size, m_size * 0.82);
    painter.setBrush(QColor(0x33, 0x33, 0x33));
    painter.drawRoundedRect(frame, 0.32 * m_size, 0.32 * m_size);
    const QSizeF eye(0.11 * m_size, 0.22 * m_size);
    const qreal gap = 0.16 * m_size;
    // At size 100 the eyes span 31 to 42 and 58 to 69, evenly about the middle at 50.
    const qreal left = frame.center().x() - gap / 2 - eye.width();
    const qreal top = frame.center().y() - eye.height() / 2;
    painter.setBrush(Qt::white);
    for (qreal x : {left, left + eye.width() + gap})
        painter.drawRoundedRect(QRectF(QPointF(x, top), eye), eye.width() / 2, eye.width() / 2);
}

LiveFacePose LiveFacePose::of(const TalvoLiveMotion &motion)
{
    LiveFacePose pose;
    pose.ry = motion.value(Name::ry);
    pose.sq = motion.value(Name::sq);
    pose.scale = motion.value(Name::scale);
    pose.dR = motion.value(Name::dR);
    pose.spread = motion.value(Name::dSpread);
    // Stretches 0.17 to 1 over 0 to 1: 0.17 and below give 0, and 0.585 gives 0.5.
    pose.inflate = std::clamp((motion.value(Name::inflate) - 0.17) / 0.83, 0.0, 1.0);
    const double bounce = motion.value(Name::dBounce) * 3;
    // Each dot follows the one before it by 0.9 of phase. The negative half of the sine is cut to
    // 0, so a dot rests on the line between hops.
    const double phase = motion.clock * 7;
    for (int i = 0; i < 3; ++i)
        pose.lift[i] = bounce * std::max(0.0, std::sin(phase - 0.9 * i));
    return pose;
}

// The reference is to the image kept here, and the next call with another pose, size or ratio
// redraws it in place.
const QImage &LiveFaceFrames::frame(const LiveFacePose &pose, int side, qreal devicePixelRatio)
{
    const Drawn wanted{pose, side, devicePixelRatio};
    if (m_drawn != wanted) {
        draw(pose, side, devicePixelRatio);
        m_drawn = wanted;
    }
    return m_image;
}

void LiveFaceFrames::draw(const LiveFacePose &pose, int side, qreal devicePixelRatio)
{
    const double f = pose.inflate;
    const double s = pose.scale;
    const double sp = pose.spread;
    const double turn = std::abs(std::cos(pose.ry));

    // Qt applies the last of these calls first: the centre moves to the origin, is scaled there
    // and moves back.
    QTransform body;
    body.translate(centre.x(), centre.y());
    // A turn narrows the body by the cosine, and inflation undoes that until at f = 1 the angle no
    // longer counts. The root widens what is squashed: sq = 0.64 gives 0.64 of the height and 1.25
    // of the width. The floor of 0.01 avoids a division by zero.
    body.scale(s * (turn + f * (1 - turn)) / std::sqrt(std::max(pose.sq, 0.01)), s * pose.sq);
    body.translate(-centre.x(), -centre.y());
    const qreal u = side / 24.0;
    const QTransform grid = body * QTransform::fromScale(u, u);

    QPainterPath shape;
    // Inflation takes the body from 21 by 16.5 with radius 5 to 17 by 17 with radius 8.5, which is
    // a circle.
    const double width = 21 - 4 * f;
    const double height = 16.5 + 0.5 * f;
    const double radius = 5 + 3.5 * f;
    shape.addRoundedRect(QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height), radius, radius);
    shape.addPath(earsOf(f));
    // The default odd-even rule would leave holes where the body, the ears and their outline
    // overlap.
    shape.setFillRule(Qt::WindingFill);
    shape = grid.map(shape);

    QPainterPath dots;
    dots.setFillRule(Qt::WindingFill);
    // With dR = 1 the radius goes from 3.99 when the dots lie together to 2.1 when fully spread.
    // Their middles are then at 3.6, 12 and 20.4, as in paintStillDots.
    const double r = std::max(0.0, pose.dR * ((1 - sp) * 0.9 + 1) * 2.1);
    const double xs[3] = {12 - 8.4 * sp, 12, 12 + 8.4 * sp};
    for (int i = 0; i < 3; ++i)
        dots.addEllipse(QPointF(xs[i] * u, (centre.y() - pose.lift[i]) * u), r * u, r * u);

    // Redrawn in place: the image is allocated again only when its size changes.
    const QSize pixels = QSize(side, side) * devicePixelRatio;
    if (m_image.size() != pixels)
        m_image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_image.setDevicePixelRatio(devicePixelRatio);
    m_image.fill(Qt::transparent);
    {
        QPainter painter(&m_image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Without dots there is nothing to melt together, so the blur and the pass over the pixels
        // are skipped.
        if (pose.dR <= 0.01) {
            painter.setBrush(FaceColors::body);
            painter.drawPath(shape);
        } else {
            // Melted: blurred black shapes, then whatever is at least half opaque in the body colour.
            painter.setBrush(Qt::black);
            painter.drawPath(shape);
            painter.drawPath(dots);
            // The painter has to end before the pixels of its image are read and written directly.
            painter.end();
            blurAlpha(int(std::lround(0.9 * u * devicePixelRatio)));
            // A narrow ramp around one half keeps the threshold's edge smooth.
            const QColor fill = FaceColors::body;
            for (int y = 0; y < m_image.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(m_image.scanLine(y));
                for (int x = 0; x < m_image.width(); ++x) {
                    // Alpha 112 and below becomes 0, 128 stays 128, and 144 and above becomes 255.
                    const int alpha = std::clamp((qAlpha(line[x]) - 128) * 8 + 128, 0, 255);
                    line[x] = qPremultiply(qRgba(fill.red(), fill.green(), fill.blue(), alpha));
                }
            }
        }
    }

    // The eyes are at full strength while the cosine is at least a third, and gone from a quarter
    // turn on, where the face points away.
    const double visible = std::clamp(3 * std::cos(pose.ry), 0.0, 1.0);
    // The eyes also fade as the face shrinks: scale 0.5 and above gives 1, 0.27 gives 0.5, and
    // 0.04 and below gives 0.
    const double e = 1 - (s - 0.04) / 0.46;
    const double fade = e < 0 ? 1 : 1 - std::clamp(e, 0.0, 1.0);
    if (fade * visible > 0.01) {
        QPainter painter(&m_image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor eye = FaceColors::eye;
        eye.setAlphaF(float(fade * visible));
        painter.setBrush(eye);
        for (double x : {6.0, 14.6}) {
            QPainterPath rect;
            rect.addRoundedRect(QRectF(x, 10.6, 2.8, 5), 1.4, 1.4);
            painter.drawPath(grid.map(rect));
        }
    }
}

// One pass of a box blur of `radius` over `lines` lines of `length` values each, `step` apart
// along a line and `stride` apart from one line to the next; values past a line's ends are 0.
static void boxPass(const QList<int> &from, QList<int> &to, int radius, int lines, int length, int step, int stride)
{
    // The sum slides along the line, so the cost per value does not grow with the radius. It still
    // reads values behind i, so from and to must be different lists. With radius 1, the values 0,
    // 90, 0 become 30, 30, 30.
    const int span = 2 * radius + 1;
    for (int line = 0; line < lines; ++line) {
        const int first = line * stride;
        const auto at = [&](int i) { return i >= 0 && i < length ? from[first + i * step] : 0; };
        int sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += at(i);
        for (int i = 0; i < length; ++i) {
            to[first + i * step] = sum / span;
            sum += at(i + radius + 1) - at(i - radius);
        }
    }
}

// A box blur of `radius` pixels on the alpha of the image, across and then down.
void LiveFaceFrames::blurAlpha(int radius)
{
    if (radius < 1)
        return;
    const int width = m_image.width();
    const int height = m_image.height();
    m_alpha.resize(width * height);
    m_across.resize(width * height);
    QList<int> &alpha = m_alpha;
    QList<int> &across = m_across;
    for (int y = 0; y < height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(m_image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            alpha[y * width + x] = qAlpha(line[x]);
    }
    // Rows first, then columns with step and stride swapped; the second pass brings the result
    // back into alpha.
    boxPass(alpha, across, radius, height, width, 1, width);
    boxPass(across, alpha, radius, width, height, width, 1);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(m_image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgba(0, 0, 0, alpha[y * width + x]);
    }
}

QImage liveFaceFrame(const TalvoLiveMotion &motion, int side, qreal devicePixelRatio)
{
    LiveFaceFrames frames;
    return frames.frame(LiveFacePose::of(motion), side, devicePixelRatio);
}

void paintStillDots(QPainter &painter, const QRectF &square)
{
    const qreal u = square.width() / 24;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(FaceColors::body);
    for (qreal x : {3.6, 12.0, 20.4})
        painter.drawEllipse(square.topLeft() + QPointF(x * u, 14.25 * u), 2.1 * u, 2.1 * u);
    painter.restore();
}

TalvoFaceLive::TalvoFaceLive(bool live, qreal size, bool working, QWidget *parent)
    : QWidget(parent)
    , m_live(live)
    , m_size(size)
    , m_working(working)
{
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&ReduceMotion::shared(), &ReduceMotion::changed, this, [this] {
        followClock();
        update();
    });
    followLive();
}

QSize TalvoFaceLive::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return {side, side};
}

bool TalvoFaceLive::isAnimating() const { return m_motion && !m_motion->settled && !ReduceMotion::shared().isOn(); }

void TalvoFaceLive::setLive(bool live)
{
    if (live == m_live)
        return;
    m_live = live;
    followLive();
    update();
}

void TalvoFaceLive::followLive()
{
    if (m_live) {
        // A running motion carries on from where it stands; its working steps reopen it.
        if (!m_motion || m_motion->settled) {
            m_motion.emplace(m_working);
            // Forgets the old step time, so that the new motion does not start with a jump.
            m_last.reset();
        }
    } else if (m_working && !m_motion) {
        // A face that is working but not live gets a motion too, which is stepped with m_live
        // false.
        m_motion.emplace(true);
        m_last.reset();
    }
    followClock();
}

void TalvoFaceLive::followClock() { m_clock.setActive(isOnScreen(this) && isAnimating()); }

void TalvoFaceLive::stepMotion(double dt)
{
    if (!m_motion)
        return;
    const LiveFacePose before = LiveFacePose::of(*m_motion);
    m_motion->step(m_live, dt);
    // The settled motion needs its own repaint, even with an unchanged pose, because paintEvent
    // now draws the still mark in place of the last frame.
    if (m_motion->settled) {
        followClock();
        update();
    } else if (LiveFacePose::of(*m_motion) != before) {
        update();
    }
}

void TalvoFaceLive::advance()
{
    const qint64 now = AnimationClock::shared().now();
    // The clock counts milliseconds and the motion takes seconds. The first step after a reset has
    // no earlier time and counts as a thirtieth of a second.
    stepMotion(m_last ? double(now - *m_last) / 1000 : 1.0 / 30);
    m_last = now;
}

void TalvoFaceLive::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    m_ground.fill(painter, event->region());
    const QRectF square(0, 0, m_size, m_size);
    if (ReduceMotion::shared().isOn()) {
        if (m_live)
            paintStillDots(painter, square);
        else
            paintTalvoMark(painter, square);
        return;
    }
    if (!isAnimating()) {
        paintTalvoMark(painter, square);
        return;
    }
    ++m_frames;
    painter.drawImage(QPointF(0, 0),
                      m_frameBuffers.frame(LiveFacePose::of(*m_motion), int(std::ceil(m_size)), devicePixelRatioF()));
}

void TalvoFaceLive::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_onScreen.follow();
    // Otherwise the first step after a show would cover all the time spent hidden.
    m_last.reset();
    followClock();
}

void TalvoFaceLive::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    followClock();
}

} // namespace talvo
