#pragma once

// The small painted blocks the job timeline is built of: the section with its heading, the
// box under a stage, the state mark, the dotted rail, the time bar, the estimate's basis, a
// fact row and the count chips. Each draws what it is given and acts on nothing; their
// geometry comes from pure functions, so that a test can check it without pixels.

#include "core/records/taskfacts.h"
#include "core/records/transcript/jobclock.h"
#include "core/records/transcript/jobfacts.h"
#include "core/records/transcript/timelinemodel.h"
#include "ui/design/animationclock.h"
#include "ui/design/onscreen.h"

#include <QAccessible>
#include <QColor>
#include <QLabel>
#include <QWidget>

class QVBoxLayout;
class QHBoxLayout;

namespace talvo {

class CenteredFlow;
class FigureLabel;
struct StyledText;

// The colour of a run that names none is the line's.
StyledText styledRuns(const TextRuns &runs, const QColor &line);

// A painted block that assistive technology reads as one element with its text, or not at
// all.
class AccessibleBlock : public QWidget
{
    Q_OBJECT
public:
    explicit AccessibleBlock(QWidget *parent = nullptr);

    virtual QString spokenText() const { return accessibleName(); }
    virtual QString spokenValue() const { return {}; }
    virtual QAccessible::Role spokenRole() const { return QAccessible::StaticText; }
    virtual bool hiddenFromAccessibility() const { return false; }
};

// A section heading that assistive technology reads as a heading.
class SectionHeading : public QLabel
{
    Q_OBJECT
public:
    explicit SectionHeading(const QString &text, QWidget *parent = nullptr);
};

class TimelineMark : public AccessibleBlock
{
    Q_OBJECT
public:
    using Mark = TaskFacts::Mark;

    TimelineMark(Mark mark, qreal size, const QSize &frame, QWidget *parent = nullptr);

    Mark mark() const { return m_mark; }
    void setMark(Mark mark);

    // Where the disc, ring or bar lies, centred in `frame`: done is s + 4 wide, skipped is a
    // bar s wide and 2 high, the rest are s wide.
    static QRectF shape(Mark mark, qreal size, const QRectF &frame);
    // The mark in `frame`; the working dot at `pulse` opacity.
    static void paint(QPainter &painter, const QRectF &frame, Mark mark, qreal size, qreal pulse);

    bool hiddenFromAccessibility() const override { return true; }
    QSize sizeHint() const override { return m_frame; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void followClock();

    Mark m_mark;
    qreal m_size;
    QSize m_frame;
    ClockSubscription m_clock{this};
    OnScreenWatch m_onScreen{this, [this] { followClock(); }};
};

// A vertical line of 2 px dots, one every 6 px, filling its height.
class DottedLine : public QWidget
{
    Q_OBJECT
public:
    explicit DottedLine(QWidget *parent = nullptr);

    // Dot centres for a line `height` high: (1, 1), (1, 7), … while below the height.
    static QList<QPointF> dotCentres(qreal height);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The time bar: the estimate's band, the time so far and the present tick.
class TimeTrack : public AccessibleBlock
{
    Q_OBJECT
public:
    static constexpr int height = 12; // the tick's; the bar is 6 high, 3 below the top

    struct Geometry
    {
        QRectF bar;
        QRectF band;
        qreal bandOpacity = 0.45;
        QRectF soFar; // empty when nothing has passed
        QRectF tick;
        QColor soFarColor;
        QColor tickColor;
    };
    static Geometry geometry(const JobClock::Track &track, qreal width);

    explicit TimeTrack(QWidget *parent = nullptr);
    void setTrack(const JobClock::Track &track);
    JobClock::Track track() const { return m_track; }

    QString spokenText() const override;
    QSize sizeHint() const override { return {120, height}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    JobClock::Track m_track;
};

// A heading line (title, aside, accessory) over the content; a rule above unless first.
class PageSection : public QWidget
{
    Q_OBJECT
public:
    PageSection(const QString &title, bool first, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setAside(const std::optional<QString> &aside);
    void setFirst(bool first);
    // The content column; the section owns what is added to it.
    QVBoxLayout *content() const { return m_content; }
    // Room at the far right of the heading line.
    QHBoxLayout *accessory() const { return m_accessory; }

    QString title() const;
    std::optional<QString> aside() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_first;
    SectionHeading *m_title;
    FigureLabel *m_aside;
    QHBoxLayout *m_accessory;
    QVBoxLayout *m_content;
};

// A rounded, bordered box under a stage.
class StageBox : public QWidget
{
    Q_OBJECT
public:
    explicit StageBox(QWidget *parent = nullptr);
    QVBoxLayout *content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_content;
};

// An information symbol and what the estimate rests on.
class BasisLine : public QWidget
{
    Q_OBJECT
public:
    explicit BasisLine(QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const;

private:
    QLabel *m_text;
};

// A mark, the fact, a note and a time, as one element.
class FactRow : public AccessibleBlock
{
    Q_OBJECT
public:
    explicit FactRow(const FactLine &line, QWidget *parent = nullptr);
    void setLine(const FactLine &line);
    FactLine line() const { return m_line; }

    QString spokenText() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The text's rectangle at a width, and the widths of the note and the time.
    QRectF textRect(int width) const;

    FactLine m_line;
};

// One capsule per counted sort of tool call, flowing over as many lines as they need.
class CountChips : public AccessibleBlock
{
    Q_OBJECT
public:
    explicit CountChips(const ToolCounts &counts, QWidget *parent = nullptr);
    void setCounts(const ToolCounts &counts);
    QStringList chipTexts() const;

    QString spokenText() const override;

private:
    ToolCounts m_counts;
    CenteredFlow *m_flow;
};

} // namespace talvo
