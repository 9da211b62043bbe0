/*
 * Lays a parsed markdown text out as a column of widgets: labels for headings, SaidText for
 * paragraphs and a CodeBox for code. The constructor does all the work in one pass over the parsed
 * blocks, and nothing is rebuilt afterwards. A link clicked in a paragraph goes to the caller's
 * openLink. When the parser cut the text short, its last block is shown as plain text under a line
 * that says so.
 */
#include "ui/pages/artifacts/markdownpage.h"

#include "core/records/artifacts/markdownblocks.h"
#include "ui/design/fonts.h"
#include "ui/design/palette.h"
#include "ui/design/plainlabel.h"
#include "ui/design/saidtext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace talvo {

namespace {

// Code keeps its lines: it scrolls sideways in a box of its own.
class CodeBox : public QScrollArea
{
public:
    CodeBox(const QString &code, QWidget *parent)
        : QScrollArea(parent)
    {
        QLabel *text = makePlainLabel(code, monospacedFont(13), Palette::text);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setContentsMargins(12, 12, 12, 12);
        setWidget(text);
        setAccessibleName(MarkdownPage::tr("Code"));
        // The scroll area fills its widget's background; the box's own fill shows instead.
        text->setAutoFillBackground(false);
        // The label keeps its own size instead of being fitted to the box, so a long line runs
        // past the edge and can be scrolled to.
        setWidgetResizable(false);
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        viewport()->setAutoFillBackground(false);
        setAttribute(Qt::WA_TranslucentBackground);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QSize inner = widget()->sizeHint();
        return {inner.width(), heightForWidth(width())};
    }
    // Only a line wider than the box scrolls, and only then is there room for the bar.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const QSize inner = widget()->sizeHint();
        // A 700 pixel line in a 540 pixel box adds the bar's height; a 500 pixel line adds
        // nothing. Without the extra room the bar would cover the last line, since the vertical
        // bar is off.
        return inner.height() + (inner.width() > width ? horizontalScrollBar()->sizeHint().height() : 0);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::white08);
        painter.drawRoundedRect(QRectF(viewport()->rect()), 10, 10);
        QScrollArea::paintEvent(event);
    }
};

} // namespace

MarkdownPage::MarkdownPage(const QString &markdown, OpenLink openLink, QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *column = new QWidget(this);
    column->setMaximumWidth(columnWidth);
    // With stretches of 1, 100 and 1 the column takes nearly the whole width until it reaches
    // columnWidth; past that the two sides share what is left and keep it centred.
    outer->addStretch(1);
    outer->addWidget(column, 100);
    outer->addStretch(1);

    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    const MarkdownBlocks parsed = MarkdownBlocks::parse(markdown);
    for (qsizetype i = 0; i < parsed.blocks.size(); ++i) {
        const MarkdownBlock &block = parsed.blocks[i];
        // Holds for the last block of a cut parse alone; its kind is not looked at.
        const bool rest = parsed.cut && i == parsed.blocks.size() - 1;
        if (rest) {
            layout->addWidget(makePlainLabel(tr("This document is long: the rest is shown as it was written."),
                                             systemFont(12), Palette::textTertiary, column));
            QLabel *plain = makePlainLabel(block.text, systemFont(13), Palette::white80, column);
            plain->setWordWrap(true);
            plain->setTextInteractionFlags(Qt::TextSelectableByMouse);
            layout->addWidget(plain);
            continue;
        }
        switch (block.kind) {
        case MarkdownBlock::Kind::heading: {
            QLabel *title = makePlainLabel(block.text, systemFont(block.level == 1 ? 22 : 15, QFont::DemiBold),
                                           Palette::text, column);
            title->setWordWrap(true);
            title->setContentsMargins(0, block.level == 1 ? 0 : 6, 0, 0);
            title->setAccessibleName(block.text);
            layout->addWidget(title);
            break;
        }
        case MarkdownBlock::Kind::code:
            layout->addWidget(new CodeBox(block.text, column));
            break;
        case MarkdownBlock::Kind::text: {
            auto *said = new SaidText(block.text, Palette::white80, false, column);
            // An empty std::function can't be called, so without a handler the links stay
            // unconnected.
            if (openLink)
                connect(said, &SaidText::linkActivated, this, openLink);
            layout->addWidget(said);
            break;
        }
        }
    }
    // Counts parsed blocks, the plain rest included, but not the line that announces it.
    m_blocks = int(parsed.blocks.size());
    layout->addStretch(1);
}

} // namespace talvo
