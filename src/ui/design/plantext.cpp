/*
 * Turns a plan's text into a column of widgets, one per parsed block, and puts the column in a
 * scroll area with a capped height. The constructor does all the building, so a different plan
 * needs a new widget. The scroll area fills the widget without margins, so every size question is
 * passed on to it, and the paint handler draws only the rounded background behind the blocks.
 */
#include "ui/design/plantext.h"

#include "core/records/inbox/planblock.h"
#include "ui/design/cappedscroll.h"
#include "ui/design/insetbox.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/styledmarkdown.h"
#include "ui/design/textblock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace talvo {

namespace {

TextBlock *styledBlock(const QString &text, const QFont &font, const QColor &color)
{
    auto *block = new TextBlock;
    block->setFont(font);
    block->setColor(color);
    block->setStyledText(styledMarkdown(text, fontFor(FontRole::code)));
    block->setSelectable(true);
    return block;
}

QWidget *blockView(const PlanBlock &block)
{
    switch (block.kind) {
    case PlanBlock::Kind::heading:
        return styledBlock(block.text, fontFor(FontRole::heading), Palette::text);
    case PlanBlock::Kind::item: {
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(Metrics::smallGap);
        // Same font and no top margin on either side: the first baselines meet.
        auto *marker = new QLabel(block.marker);
        // The marker comes out of the plan, so it must not be read as rich text.
        marker->setTextFormat(Qt::PlainText);
        marker->setFont(fontFor(FontRole::body));
        QPalette colours = marker->palette();
        colours.setColor(QPalette::WindowText, Palette::textTertiary);
        marker->setPalette(colours);
        marker->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        layout->addWidget(marker, 0, Qt::AlignTop);
        // The stretch of 1 gives the text all the width the marker leaves, so wrapped lines start
        // beside the marker and not under it.
        layout->addWidget(styledBlock(block.text, fontFor(FontRole::body), Palette::textSecondary), 1);
        return row;
    }
    case PlanBlock::Kind::code: {
        auto *box = new InsetBox(Metrics::codeRadius);
        auto *layout = new QVBoxLayout(box);
        const int inset = Metrics::codeBoxInset;
        layout->setContentsMargins(inset, inset, inset, inset);
        auto *code = new TextBlock;
        code->setFont(fontFor(FontRole::code));
        code->setColor(Palette::textSecondary);
        // Long code lines stay whole, so each line break shown is one from the plan.
        code->setLineWrapMode(QTextEdit::NoWrap);
        // Passed on without styledMarkdown(), so asterisks and backticks in code are not taken for
        // styling here.
        code->setText(block.text);
        code->setSelectable(true);
        layout->addWidget(code);
        return box;
    }
    // Leaves the switch for the return below, which also gives the function a result on every
    // path.
    case PlanBlock::Kind::text:
        break;
    }
    return styledBlock(block.text, fontFor(FontRole::body), Palette::textSecondary);
}

} // namespace

PlanText::PlanText(const QString &plan, QWidget *parent)
    : QWidget(parent)
{
    auto *content = new QWidget;
    auto *blocks = new QVBoxLayout(content);
    blocks->setContentsMargins(Metrics::textBoxInsets);
    blocks->setSpacing(Metrics::smallGap);
    for (const PlanBlock &block : PlanBlock::parse(plan))
        blocks->addWidget(blockView(block));

    m_scroll = new CappedScroll(content, maximumHeight, this);
    m_scroll->setAccessibleName(tr("Plan"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    // Fixed keeps a layout from stretching the box past its hint when there is room to spare; the
    // height for a given width still comes from heightForWidth().
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int PlanText::heightForWidth(int width) const { return m_scroll->heightForWidth(width); }

QSize PlanText::sizeHint() const { return m_scroll->sizeHint(); }

QSize PlanText::minimumSizeHint() const { return m_scroll->minimumSizeHint(); }

void PlanText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::shade);
    painter.drawRoundedRect(QRectF(rect()), Metrics::boxRadius, Metrics::boxRadius);
}

} // namespace talvo
