/*
 * Shows a turn's steps either as a few live rows or, once settled, as a summary button that folds
 * every step away. Each change of steps, ground or open state goes through rebuild(), which throws
 * the rows away, makes those now shown and fixes the height to what measure() returns. measure()
 * is static and works from the same choice of rows, so a height can be had without a widget.
 */
#include "ui/pages/conversation/toolsteps.h"

#include "core/records/conversation/stepwording.h"
#include "ui/design/arrivingsaid.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/symbols.h"
#include "ui/design/textbutton.h"
#include "ui/design/workmarkview.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

namespace talvo {

namespace {

constexpr int stepMarkSide = 12;
constexpr int headerHeight = 22; // the summary's line inside its focus room
constexpr int rowSpacing = Metrics::smallGap;

QString stateWord(TurnStep::State state)
{
    switch (state) {
    case TurnStep::State::running:
        return StepRow::tr("Working");
    case TurnStep::State::failed:
        return StepRow::tr("Failed");
    case TurnStep::State::done:
        break;
    }
    return StepRow::tr("Done");
}

} // namespace

// Only a running step gets child widgets; an ended one is drawn in paintEvent(). The row keeps its
// own copy of the step and has no way to change it, so a new state needs a new row.
StepRow::StepRow(const TurnStep &step, const Ground &ground, QWidget *parent)
    : QWidget(parent)
    , m_step(step)
{
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const StepWords::Line line = StepWords::wording(step);
    setAccessibleName(tr("%1, %2").arg(line.text(), stateWord(step.state)));
    if (step.state == TurnStep::State::running) {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(Metrics::gap);
        auto *mark = new WorkMarkView(WorkMark::working, 6, this);
        auto *sheen = new Sheen(line.text(), 13, this);
        if (ground) {
            mark->setGround(ground);
            sheen->setGround(ground);
        }
        row->addWidget(mark);
        row->addWidget(sheen, 1);
    }
}

void StepRow::paintEvent(QPaintEvent *)
{
    if (m_step.state == TurnStep::State::running)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool failed = m_step.state == TurnStep::State::failed;
    // Centred in the row: (18 - 12) / 2 puts the mark 3 pixels down.
    const QRectF mark(0, (height - stepMarkSide) / 2.0, stepMarkSide, stepMarkSide);
    paintSymbol(painter, mark.adjusted(1, 1, -1, -1), failed ? QStringLiteral("xmark") : QStringLiteral("checkmark"),
                failed ? Palette::errorText : Palette::white40);

    const StepWords::Line line = StepWords::wording(m_step);
    const QFont words = fontFor(FontRole::body);
    const QFont object = fontFor(FontRole::code);
    const qreal left = stepMarkSide + Metrics::gap;
    const qreal room = width() - left;
    // Shortened in the middle when too long: the words first, then the object's middle.
    const QFontMetricsF wordMetrics(words);
    const QFontMetricsF objectMetrics(object);
    QString shown = wordMetrics.elidedText(line.words, Qt::ElideMiddle, room);
    painter.setFont(words);
    painter.setPen(failed ? Palette::errorText : Palette::textTertiary);
    painter.drawText(QRectF(left, 0, room, height), Qt::AlignLeft | Qt::AlignVCenter, shown);
    // The object is drawn only if the words fitted whole, and gets what is left after them and a
    // space. The qMax covers words that fit where the space after them does not, which would make
    // the rest negative.
    if (line.object && shown == line.words) {
        const qreal at = left + wordMetrics.horizontalAdvance(line.words + u' ');
        const QString objectText = objectMetrics.elidedText(*line.object, Qt::ElideMiddle, qMax(0.0, width() - at));
        painter.setFont(object);
        painter.setPen(Palette::coral);
        painter.drawText(QRectF(at, 0, width() - at, height), Qt::AlignLeft | Qt::AlignVCenter, objectText);
    }
}

ToolSteps::ToolSteps(const QList<TurnStep> &steps, bool words, QWidget *parent)
    : QWidget(parent)
    , m_steps(steps)
    , m_words(words)
    , m_layout(new QVBoxLayout(this))
    , m_header(new TextButton(QString(), fontFor(FontRole::body), Palette::textTertiary, this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(rowSpacing);
    m_header->setTrailingSymbol(QStringLiteral("chevron.right"), 10);
    m_header->setFixedHeight(headerHeight);
    m_header->setContentsMargins(0, 0, 0, 0);
    connect(m_header, &TextButton::clicked, this, [this] { setOpen(!m_open); });
    m_layout->addWidget(m_header, 0, Qt::AlignLeft);
    rebuild();
}

bool ToolSteps::isSettled() const { return StepWords::settled(m_steps, m_words); }

TextButton *ToolSteps::header() const { return isSettled() ? m_header : nullptr; }

void ToolSteps::setSteps(const QList<TurnStep> &steps, bool words)
{
    if (steps == m_steps && words == m_words)
        return;
    m_steps = steps;
    m_words = words;
    rebuild();
}

void ToolSteps::setGround(Ground ground)
{
    m_ground = std::move(ground);
    // Rows take the ground only when they are made, so they are all made again.
    rebuild();
}

// The state is kept even while the steps are unsettled, when it changes no rows, and takes effect
// once they settle. The signal comes last, so a listener finds the new height in place.
void ToolSteps::setOpen(bool open)
{
    if (open == m_open)
        return;
    m_open = open;
    m_header->setTurn(open ? 90 : 0, true);
    rebuild();
    Q_EMIT openChanged(open);
}

void ToolSteps::rebuild()
{
    const bool settled = isSettled();
    m_header->setVisible(settled);
    m_header->setText(StepWords::summary(m_steps));
    m_header->setAccessibleName(StepWords::summary(m_steps));
    m_header->setAccessibleDescription(m_open ? tr("Open") : tr("Folded"));
    m_header->setExpanded(m_open);
    m_header->updateGeometry();
    // Deleting a row also takes it out of the layout; the header stays, as its click may be what
    // led here.
    for (StepRow *row : std::as_const(m_rows))
        delete row;
    m_rows.clear();
    const QList<TurnStep> shown = settled ? (m_open ? m_steps : QList<TurnStep>()) : StepWords::recent(m_steps);
    for (const TurnStep &step : shown) {
        auto *row = new StepRow(step, m_ground, this);
        m_layout->addWidget(row);
        m_rows.append(row);
    }
    setFixedHeight(measure(m_steps, m_words, m_open));
    updateGeometry();
}

// Must pick rows as rebuild() does, or the fixed height would cut them off or leave a gap. Settled
// and folded gives 22; settled and open with three steps gives 22 + 3 * 18 = 76 plus three
// spacings, one of them under the header.
int ToolSteps::measure(const QList<TurnStep> &steps, bool words, bool open)
{
    const bool settled = StepWords::settled(steps, words);
    const qsizetype rows = settled ? (open ? steps.size() : 0) : StepWords::recent(steps).size();
    int height = settled ? headerHeight : 0;
    // Without this check, an unsettled list with no rows would come out one spacing below zero.
    if (rows > 0)
        height += (settled ? rowSpacing : 0) + int(rows) * StepRow::height + int(rows - 1) * rowSpacing;
    return height;
}

} // namespace talvo
