/*
 * Paints a gauge button with a warning dot and, on a click, opens a popover listing weekly usage
 * by account and the shares received from others. setRows and setShares only store data, and
 * open() builds a fresh UsagePopover from it, so later changes show the next time it opens. The
 * popover's rows share one frame of mark, texts and meter. A single clock function is handed from
 * the gauge to the reset phrases, which ask it for the time whenever they paint or are measured.
 */
#include "ui/composer/usagegauge.h"

#include "core/composer/usage.h"
#include "core/records/teamtexts.h"
#include "ui/design/agentmark.h"
#include "ui/design/fadetruncated.h"
#include "ui/design/figures.h"
#include "ui/design/fonts.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/plainlabel.h"
#include "ui/design/symbols.h"
#include "ui/settings/setmeter.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimeZone>

#include <algorithm>

namespace talvo {

namespace {

QLabel *gaugeLabel(const QString &text, FontRole role, const QColor &colour, QWidget *parent)
{
    return makePlainLabel(text, fontFor(role), colour, parent);
}

// A figure at least 32 px wide, its digits of equal width, so that the column of figures lines up.
QWidget *figure(const QString &text, const QColor &colour, QWidget *parent)
{
    auto *made = new FigureLabel(fontFor(FontRole::reading), colour, parent);
    made->setText(text);
    made->setMinimumWidth(32);
    return made;
}

// "resets in 2 h 5 min", worked out whenever it is painted. It yields its room to the name
// beside it: cut short, it fades at its end.
class ResetPhrase : public QWidget
{
public:
    ResetPhrase(QDateTime resets, UsageGauge::Clock clock, QWidget *parent)
        : QWidget(parent)
        , m_resets(std::move(resets))
        , m_clock(std::move(clock))
    {
        setFont(fontFor(FontRole::caption));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }

    QString phrase() const
    {
        return Usage::resetPhrase(m_resets, m_clock(), true, QLocale(), QTimeZone::systemTimeZone());
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // A little room to spare: the phrase may be longer when it is painted again.
        return {metrics.horizontalAdvance(phrase() + QStringLiteral("00")), metrics.height()};
    }
    // A minimum width of zero lets the layout squeeze the phrase away entirely before the title
    // has to be cut.
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QString text = phrase();
        // Measured again at each paint, because the phrase changes with the time while the width
        // stays as laid out.
        if (fontMetrics().horizontalAdvance(text) <= width()) {
            painter.setPen(Palette::textTertiary);
            painter.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, text);
            return;
        }
        paintEdgeFaded(painter, rect(), [&](QPainter &layer) {
            layer.setFont(font());
            layer.setPen(Palette::textTertiary);
            // The rectangle is stretched far past the widget so the text runs on under the fade.
            // It is left-aligned here, so the beginning stays readable.
            layer.drawText(QRectF(rect()).adjusted(0, 0, 10000, 0),
                           Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        });
    }

private:
    QDateTime m_resets;
    UsageGauge::Clock m_clock;
};

// Draws a 13 px symbol in a 16 by 18 box, 1.5 px from either side. The width equals that of the
// agent marks, so titles line up in both kinds of row.
class SymbolView : public QWidget
{
public:
    SymbolView(QString symbol, QWidget *parent)
        : QWidget(parent)
        , m_symbol(std::move(symbol))
    {
        setFixedSize(16, 18);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintSymbol(painter, QRectF(1.5, 3, 13, 13), m_symbol, Palette::textTertiary);
    }

private:
    QString m_symbol;
};

// Level 0 gives the quiet text colour, 1 yellow, and 2 or more red. The figures use it directly,
// while dotColor swaps level 0 for transparent.
QColor levelColor(int level)
{
    if (level >= 2)
        return Palette::red;
    return level == 1 ? Palette::yellow : Palette::textSecondary;
}

// The frame every row shares: a mark, then the line of texts over a meter.
QWidget *row(QWidget *mark, const QList<QWidget *> &texts, double meter, QWidget *parent)
{
    // The texts list must not be empty, since its first entry is taken as the title. The meter
    // runs from 0 to 100, so callers multiply their fractions by 100. Adding the widgets to these
    // layouts makes the new row their parent, whatever they were created with.
    auto *made = new QWidget(parent);
    auto *across = new QHBoxLayout(made);
    across->setContentsMargins(Metrics::gap, Metrics::gap, Metrics::gap, Metrics::gap);
    across->setSpacing(Metrics::wideGap);
    across->addWidget(mark, 0, Qt::AlignTop);
    auto *down = new QVBoxLayout;
    down->setSpacing(Metrics::smallGap);
    auto *line = new QHBoxLayout;
    line->setSpacing(Metrics::wideGap);
    // The title keeps its room first: the words between it and the figure give theirs up
    // before it is cut, and a title longer than the line is cut before the figure.
    texts.first()->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    for (QWidget *text : texts)
        line->addWidget(text, text == texts.first() ? 1 : 0, Qt::AlignBaseline);
    down->addLayout(line);
    down->addWidget(new SetMeter(meter, made));
    across->addLayout(down, 1);
    return made;
}

} // namespace

UsageGauge::UsageGauge(QWidget *parent)
    : BoxIcon(QStringLiteral("gauge.with.dots.needle.33percent"), Palette::textTertiary, {}, parent)
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    setToolTip(tr("Usage this week"));
    updateLabel();
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (isOpen())
            close();
        else
            open();
    });
}

// The popover is created without a parent being passed, so the gauge deletes it; deleting a null
// pointer does nothing.
UsageGauge::~UsageGauge() { delete m_popover; }

// Equal rows return early, sparing the repaint and the label update. Otherwise the warning level
// is worked out first, because the label and the dot both depend on it.
void UsageGauge::setRows(QList<UsageRow> rows)
{
    if (rows == m_rows)
        return;
    m_rows = std::move(rows);
    m_level = UsageRow::warningLevel(m_rows);
    updateLabel();
    update();
}

// Nothing is repainted, as the shares appear only in the popover and not on the gauge.
void UsageGauge::setShares(QList<RunnerShares::Share> shares) { m_shares = std::move(shares); }

QColor UsageGauge::dotColor() const { return m_level == 0 ? QColor(Qt::transparent) : levelColor(m_level); }

// After close() the popover still exists but is hidden, so its existence alone doesn't mean it is
// open.
bool UsageGauge::isOpen() const { return m_popover && m_popover->isVisible(); }

void UsageGauge::open()
{
    // The hidden popover of the last opening is replaced, so the new one shows the current rows
    // and shares.
    delete m_popover;
    // The gear's handler closes the popover before the settings open. close() only hides it, so
    // the button whose click is being handled still exists.
    m_popover = new UsagePopover(m_rows, m_shares, m_clock, [this] {
        close();
        if (m_openSettings)
            m_openSettings();
    });
    // The height is needed below to choose between the two positions, so the size is settled
    // first.
    m_popover->adjustSize();
    // Below the gauge when there is room, else above it; kept on the screen.
    const QPoint corner = mapToGlobal(QPoint(width() / 2 - UsagePopover::fixedWidth / 2, height() + 4));
    QPoint at = corner;
    if (const QScreen *shown = screen()) {
        const QRect room = shown->availableGeometry();
        // With a 28 px gauge at y 1000, a 300 px popover and a screen bottom of 1079, the lower
        // place would run from 1032 to 1332, so it moves up to 1000 - 4 - 300 = 696.
        if (at.y() + m_popover->height() > room.bottom())
            at.setY(mapToGlobal(QPoint(0, -4)).y() - m_popover->height());
        // On a screen from 0 to 1919, a 320 px popover may start anywhere from 0 to 1599. The
        // inner max keeps the upper bound from falling below the lower, which std::clamp requires;
        // a popover wider than the screen starts at its left edge.
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - m_popover->width())));
    }
    m_popover->move(at);
    m_popover->show();
}

void UsageGauge::close()
{
    if (m_popover)
        m_popover->hide();
}

void UsageGauge::updateLabel()
{
    // The tooltip stays "Usage this week"; the spoken name says when an account is nearly full.
    const QString name = m_level == 0 ? tr("Usage this week") : tr("Usage this week, an account is nearly full");
    // Returning early on an unchanged name means spokenNameChanged runs only for a real change.
    if (name == accessibleName())
        return;
    setAccessibleName(name);
    spokenNameChanged();
}

// The dot goes on after the face so that it lies on top, 4 px from the right edge and 5 px from
// the top.
void UsageGauge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintFace(painter);
    if (m_level == 0)
        return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(dotColor());
    painter.drawEllipse(QRectF(width() - dot - 4, 5, dot, dot));
}

// Builds all its content once from the lists it is given and offers no way to update it. The clock
// is the exception: reset phrases go on asking it as they repaint.
UsagePopover::UsagePopover(const QList<UsageRow> &rows, const QList<RunnerShares::Share> &shares,
                           UsageGauge::Clock clock, std::function<void()> manage, QWidget *parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAttribute(Qt::WA_NoMouseReplay); // a click on the gauge only closes it
    setFixedWidth(fixedWidth);
    setAccessibleName(tr("Usage this week"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(Metrics::gap, Metrics::gap, Metrics::gap, 20);
    stack->setSpacing(Metrics::hairGap);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(Metrics::gap, 0, 0, 0);
    header->addWidget(gaugeLabel(tr("Usage this week"), FontRole::caption, Palette::white40, this));
    header->addStretch(1);
    auto *gear = new BoxIcon(QStringLiteral("gearshape"), Palette::textTertiary, tr("Manage accounts"), this);
    gear->setFixedSize(28, 28);
    // The function is called without a check, so the caller must pass one that is not empty.
    connect(gear, &QAbstractButton::clicked, this, [manage = std::move(manage)] { manage(); });
    header->addWidget(gear);
    stack->addLayout(header);

    if (rows.isEmpty()) {
        QLabel *none = gaugeLabel(tr("No accounts yet"), FontRole::reading, Palette::textTertiary, this);
        none->setContentsMargins(Metrics::gap, Metrics::gap, Metrics::gap, Metrics::gap);
        stack->addWidget(none);
    }
    for (const UsageRow &usage : rows) {
        // Each figure is coloured by its own account's level, whereas the gauge's dot reflects all
        // rows together.
        const int level = UsageRow::warningLevel(QList<std::optional<double>>{usage.week});
        auto *mark = new AgentMark(usage.agent, this);
        mark->setFont(fontFor(FontRole::body));
        mark->setFixedWidth(16);
        QList<QWidget *> texts;
        auto *name = new FadeTruncated(Usage::agentName(usage.agent) + QStringLiteral(" · ") + usage.name, this);
        name->setFont(fontFor(FontRole::reading));
        name->setColor(Palette::text);
        texts.append(name);
        // Accounts without a known reset time just lack the phrase, and the title takes up the
        // room.
        if (usage.resets)
            texts.append(new ResetPhrase(*usage.resets, clock, this));
        // An unknown week shows a dash over an empty meter; a week of 0.42 fills the meter to 42.
        texts.append(
            figure(usage.week ? Usage::percentText(*usage.week) : QStringLiteral("–"), levelColor(level), this));
        stack->addWidget(row(mark, texts, usage.week.value_or(0) * 100, this));
    }
    if (!shares.isEmpty()) {
        QLabel *shared = gaugeLabel(tr("Shared with you"), FontRole::caption, Palette::white40, this);
        shared->setContentsMargins(Metrics::gap, Metrics::gap, 0, 0);
        stack->addWidget(shared);
    }
    for (const RunnerShares::Share &share : shares) {
        const ShareFigures figures = ShareFigures::of(share);
        auto *title = new FadeTruncated(shareTitle(share.owner, share.account), this);
        title->setFont(fontFor(FontRole::reading));
        title->setColor(Palette::text);
        auto *part = new FadeTruncated(tr("Your %1% of its month").arg(share.share), this);
        part->setFont(fontFor(FontRole::caption));
        part->setColor(Palette::textTertiary);
        // The title must come first, as row() gives the first text the stretch and the priority
        // for room.
        QList<QWidget *> texts{title, part, figure(tr("%1% left").arg(figures.left), Palette::textSecondary, this)};
        stack->addWidget(
            row(new SymbolView(QStringLiteral("person.crop.circle"), this), texts, figures.fraction * 100, this));
    }
}

void UsagePopover::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::sheet);
    painter.setPen(Palette::white08);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// Runs for every way of hiding, be it close(), the gear or a click outside, so listeners need only
// this signal.
void UsagePopover::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    Q_EMIT closed();
}

} // namespace talvo
