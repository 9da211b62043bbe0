/*
 * Draws an answer as a pill whose label wraps to two lines, with a spinner before it while
 * pending. labelLines does the wrapping for both heightForWidth and paintEvent, so the height
 * asked for matches what is drawn, and leadWidth brings the spinner's room into the width
 * measures. Pending state and visibility together decide whether the clock subscription is active.
 */
#include "ui/design/optionpill.h"

#include "ui/design/spinner.h"

#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace talvo {

namespace {

constexpr int optionPadding = Metrics::pillPadding;
constexpr int verticalPadding = Metrics::pillVerticalPadding;
constexpr int spinnerSize = 12;
constexpr int spinnerGap = Metrics::smallGap;
constexpr qreal radius = Metrics::optionRadius;
constexpr int maximumLines = 2;

} // namespace

OptionPill::OptionPill(CardOption option, std::optional<qsizetype> index, bool primary, bool quiet, QWidget *parent)
    : Pill(parent)
    , m_option(std::move(option))
    , m_primary(primary)
    , m_quiet(quiet)
{
    setText(m_option.label);
    setToolTip(pillTooltip(index, m_option.detail));
    // Read after the label: what the answer does, then its key; with nothing to say of what it
    // does, the tooltip (its key) is read.
    if (const std::optional<QString> does = m_option.detail ? m_option.detail : m_option.does) {
        QStringList spoken{*does};
        if (index)
            spoken.append(pillTooltip(index, std::nullopt));
        setAccessibleDescription(spoken.join(QStringLiteral(". ")));
    }
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void OptionPill::setPending(bool pending)
{
    if (pending == m_pending)
        return;
    m_pending = pending;
    // A hidden pill leaves the clock off; showEvent starts it if the answer is still pending by
    // then.
    m_clock.setActive(m_pending && isVisible());
    // The spinner takes 18 pixels of width, so the size hint changes and the label may wrap
    // elsewhere.
    updateGeometry();
    update();
}

// 14 pixels at rest, and 14 + 12 + 6 = 32 while pending.
int OptionPill::leadWidth() const { return optionPadding + (m_pending ? spinnerSize + spinnerGap : 0); }

QStringList OptionPill::labelLines(int width) const
{
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    // At least one pixel, so that a pill narrower than its padding still gives the layout a
    // positive width.
    const qreal available = std::max(1, width - leadWidth() - optionPadding);
    QTextLayout layout(m_option.label, font);
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(wrap);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the line's start and length are read, since setting it is
        // what breaks the text.
        line.setLineWidth(available);
        if (lines.size() == maximumLines - 1) {
            // The last line takes the rest of the label and ends in an ellipsis when cut.
            const QString rest = m_option.label.mid(line.textStart()).trimmed();
            lines.append(metrics.elidedText(rest, Qt::ElideRight, available));
            break;
        }
        lines.append(m_option.label.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    // Callers can count on at least one line, even for an empty label.
    if (lines.isEmpty())
        lines.append(QString());
    return lines;
}

QSize OptionPill::sizeHint() const
{
    const QFontMetrics metrics(labelFont());
    // A pixel to spare, so that the label measured here never wraps where it is laid out.
    const int advance = int(std::ceil(QFontMetricsF(labelFont()).horizontalAdvance(m_option.label))) + 1;
    // A label 100 pixels wide asks for 14 + 101 + 14 = 129, or 147 while pending. This is the
    // one-line size; heightForWidth answers for narrower pills.
    return {leadWidth() + advance + optionPadding, std::max(minimumHeight, metrics.height() + 2 * verticalPadding)};
}

QSize OptionPill::minimumSizeHint() const { return {leadWidth() + optionPadding + 24, minimumHeight}; }

int OptionPill::heightForWidth(int width) const
{
    const QFontMetrics metrics(labelFont());
    const int lines = int(labelLines(width).size());
    // With a line height of 16, one line needs 28 and gets the minimum of 32, while two lines get
    // 44.
    return std::max(minimumHeight, lines * metrics.height() + 2 * verticalPadding);
}

void OptionPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintFill(painter, QRectF(rect()), radius);
    const PillLook colours = look();
    const QFont font = labelFont();
    const QFontMetrics metrics(font);
    const QStringList lines = labelLines(width());
    const int textHeight = int(lines.size()) * metrics.height();
    const int top = (height() - textHeight) / 2;
    int x = optionPadding;
    if (m_pending) {
        // Divided by 2.0 so that an odd remainder centres the spinner on a half pixel instead of
        // being cut off.
        const QRectF spinner(x, (height() - spinnerSize) / 2.0, spinnerSize, spinnerSize);
        paintSpinner(painter, spinner, colours.text, AnimationClock::shared().now());
        x += spinnerSize + spinnerGap;
    }
    painter.setFont(font);
    painter.setPen(labelColour());
    for (qsizetype i = 0; i < lines.size(); ++i)
        painter.drawText(QRect(x, top + int(i) * metrics.height(), width() - x - optionPadding, metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, lines[i]);
}

void OptionPill::showEvent(QShowEvent *event)
{
    m_clock.setActive(m_pending);
    Pill::showEvent(event);
}

void OptionPill::hideEvent(QHideEvent *event)
{
    // The pending flag stays set, so the spinner resumes when the pill is shown again.
    m_clock.setActive(false);
    Pill::hideEvent(event);
}

} // namespace talvo
