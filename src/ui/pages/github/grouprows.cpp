/*
 * A button that paints itself as a card, with a title line over a smaller detail line, each cut
 * with an ellipsis when too long. The constructor settles the texts, the accessible name and
 * whether the row takes focus. sizeHint and paintEvent share the insets, fonts and tight gap, so a
 * change in one needs the same change in the other.
 */
#include "ui/pages/github/grouprows.h"

#include "core/records/agentnames.h"
#include "core/records/jobrules.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"

#include <QPainter>
#include <QPainterPath>

namespace talvo {

namespace {

constexpr QMargins insets{16, 12, 16, 12};

} // namespace

PlainGroupRow::PlainGroupRow(QString title, QString detail, std::function<void()> open, QWidget *parent)
    : ControlButton(parent)
    , m_title(std::move(title))
    , m_detail(std::move(detail))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Reads the members, as the parameters have been moved from by now.
    setAccessibleName(m_detail.isEmpty() ? m_title : m_title + QStringLiteral(", ") + m_detail);
    if (open)
        connect(this, &QAbstractButton::clicked, this, [open] { open(); });
    else
        setFocusPolicy(Qt::NoFocus);
}

// task.job.job has to be set. The row has no parent yet, so the caller takes it over.
PlainGroupRow *PlainGroupRow::forTask(const GroupTask &task, std::function<void()> open)
{
    const QString title = displayTitle(*task.job.job);
    const QString word = WorkList::statusWord(task);
    auto *row =
        new PlainGroupRow(title, word + QStringLiteral(" · ") + agentDisplayName(task.job.job->agent), std::move(open));
    row->setAccessibleName(title + QStringLiteral(", ") + word); // as the task's card reads
    return row;
}

// With the fixed vertical policy this is the height a layout gives: 12 + title line + tight gap +
// detail line + 12. The 300 is a preferred width only.
QSize PlainGroupRow::sizeHint() const
{
    const QFontMetrics title(fontFor(FontRole::title));
    const QFontMetrics detail(fontFor(FontRole::caption));
    return {300, insets.top() + title.height() + Metrics::tightGap + detail.height() + insets.bottom()};
}

void PlainGroupRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), Metrics::boxRadius, Metrics::boxRadius);
    painter.fillPath(card, isDown() || underMouse() ? Palette::raised : Palette::card);
    paintFocusRing(painter, QRectF(rect()), Metrics::boxRadius);
    const QRect words = rect().marginsRemoved(insets);
    const QFont titleFont = fontFor(FontRole::title);
    painter.setFont(titleFont);
    painter.setPen(Palette::text);
    // Titles and notices are the runner's words: plain text, one line each.
    painter.drawText(words, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(m_title, Qt::ElideRight, words.width()));
    painter.setFont(fontFor(FontRole::caption));
    painter.setPen(Palette::textTertiary);
    // The painter holds the caption font by now, so the height of the title line comes from
    // titleFont.
    const QRect below = words.adjusted(0, QFontMetrics(titleFont).height() + Metrics::tightGap, 0, 0);
    painter.drawText(below, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(m_detail.simplified(), Qt::ElideRight, below.width()));
}

} // namespace talvo
