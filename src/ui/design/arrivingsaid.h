#pragma once

// Agent text that is still arriving: revealed word by word, each word fading in, then
// settled into plain said text. With reduce motion, a screen reader, or without a start time, it
// shows whole.

#include "ui/design/animationclock.h"
#include "ui/design/onscreen.h"
#include "ui/design/ownground.h"

#include <QDateTime>
#include <QLinearGradient>
#include <QStaticText>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

namespace talvo {

class SaidText;

class ArrivingSaid : public QWidget
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // `since`: the moment the reveal is timed from; none shows the text at once.
    ArrivingSaid(const QString &text, const QColor &color, std::optional<QDateTime> since, QWidget *parent = nullptr);

    // The text received so far: it may grow, or be replaced.
    void setText(const QString &text);
    QString text() const { return m_text; }

    bool isAnimated() const { return m_animated; }
    SaidText *said() const { return m_said; }

    // Tests move time on.
    void setClock(Clock clock) { m_now = std::move(clock); }
    // Shows the frame for the clock's present moment.
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    double elapsed() const;
    double deadline() const;
    void followClock();

    QString m_text;
    std::optional<QDateTime> m_since;
    QList<double> m_came;
    bool m_done = false;
    bool m_animated = false;
    Clock m_now = [] { return QDateTime::currentDateTimeUtc(); };
    SaidText *m_said;
    QTimer m_deadline;
    ClockSubscription m_clock{this};
    OnScreenWatch m_onScreen{this, [this] { followClock(); }};
    QMetaObject::Connection m_ticks;
};

// One line of muted text with a bright band sweeping across it every 1.6 s: work in
// progress. Every sheen moves in step; with reduce motion it is plain text.
class Sheen : public QWidget
{
    Q_OBJECT
public:
    static constexpr double period = 1.6;

    Sheen(const QString &text, int size, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    // Where the band's centre is at `moment`, as a fraction of the width: -0.3 to 1.3.
    static double bandCentre(const QDateTime &moment);
    // The pen's gradient for text `textWidth` wide that starts at `left`, at `moment`: what a
    // Sheen paints, for painters that draw running text themselves (list rows).
    static QLinearGradient band(qreal left, qreal textWidth, const QDateTime &moment);

    void setClock(std::function<QDateTime()> clock);
    void setGround(Ground ground) { m_ground.set(std::move(ground)); }
    // A frame of the clock: the band moves to the clock's present moment, and only the part of the
    // words it leaves or reaches is repainted (nothing while it is off the words).
    void nextFrame();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void followClock();
    void layOut();
    int wordsWidth() const;
    // The part a frame can change: the words and what their last glyph overhangs, not the room
    // the layout gives beside them.
    QRect wordsRect() const;
    // The part of the words that the band brightens at `moment`; empty while it is off them.
    QRect bandRect(const QDateTime &moment) const;
    // The moment the frame on screen shows: every paint between two frames draws the same one.
    QDateTime moment() const;

    QString m_text;
    // Laid out once for each text: the band moves thirty times a second over the same glyphs.
    QStaticText m_laidOut;
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTimeUtc(); };
    QDateTime m_frameAt; // while the clock runs
    OwnGround m_ground{this};
    ClockSubscription m_clock{this, AnimationClock::Rate::frame, [this] { nextFrame(); }};
    OnScreenWatch m_onScreen{this, [this] { followClock(); }};
};

} // namespace talvo
