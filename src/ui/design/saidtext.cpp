/*
 * Shows agent text as a column of text blocks, and keeps the widgets when only the words change.
 * setContent() compares the shape of the new text, meaning its paragraphs and the rows of its
 * lists, with the shape last built: rebuild() replaces the widgets when it differs, and fill()
 * then puts the styled text in. Both split the same stored text with saidBlocks(), so the pieces
 * stand in the order in which fill() hands out the texts.
 */
#include "ui/design/saidtext.h"

#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/saidstyle.h"
#include "ui/design/textblock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace talvo {

namespace {

bool isBulletList(const QStringList &lines)
{
    return std::all_of(lines.begin(), lines.end(),
                       [](const QString &line) { return line.startsWith(QStringLiteral("- ")); });
}

// A paragraph followed by a list of three rows gives {0, 3}. Words added to the paragraph leave
// that unchanged, a fourth row does not.
QList<int> shapeOf(const QList<QStringList> &blocks)
{
    QList<int> shape;
    for (const QStringList &lines : blocks)
        shape.append(isBulletList(lines) ? int(lines.size()) : 0);
    return shape;
}

// An item taken from a layout belongs to the caller, and deleting it does not delete its widget,
// so the widget goes separately. An inner layout is emptied first and then deleted as the item it
// is.
void clear(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            delete widget;
        else if (QLayout *inner = item->layout())
            clear(inner);
        delete item;
    }
}

} // namespace

SaidText::SaidText(const QString &text, const QColor &color, bool plain, QWidget *parent)
    : QWidget(parent)
    , m_color(color.isValid() ? color : Palette::text)
    , m_plain(plain)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(Metrics::gap);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    setContent(text);
}

void SaidText::setColor(const QColor &color)
{
    m_color = color;
    for (TextBlock *piece : std::as_const(m_pieces))
        piece->setColor(color);
    // The fading words carry the old colour in their own formats, so setting the blocks' colour is
    // not enough.
    fill();
}

void SaidText::setContent(const QString &text, const QList<double> &fading)
{
    // The shape is empty only before the first build, so the constructor's call gets through even
    // with empty text.
    if (text == m_text && fading == m_fading && !m_shape.isEmpty())
        return;
    m_text = text;
    m_fading = fading;
    if (shapeOf(saidBlocks(text, m_plain)) != m_shape || m_pieces.isEmpty())
        rebuild();
    fill();
}

void SaidText::rebuild()
{
    clear(m_layout);
    m_pieces.clear();
    const QList<QStringList> blocks = saidBlocks(m_text, m_plain);
    m_shape = shapeOf(blocks);
    const auto piece = [this] {
        auto *block = new TextBlock;
        block->setFont(fontFor(FontRole::reading));
        block->setLineSpacing(Metrics::lineSpacing);
        block->setColor(m_color);
        block->setSelectable(true);
        connect(block, &TextBlock::linkActivated, this, &SaidText::linkActivated);
        m_pieces.append(block);
        return block;
    };
    for (int rows : std::as_const(m_shape)) {
        if (rows == 0) {
            m_layout->addWidget(piece());
            continue;
        }
        auto *list = new QVBoxLayout;
        list->setSpacing(Metrics::hairGap);
        for (int row = 0; row < rows; ++row) {
            auto *line = new QHBoxLayout;
            line->setSpacing(Metrics::gap);
            auto *bullet = new QLabel(QStringLiteral("•"));
            bullet->setFont(fontFor(FontRole::reading));
            QPalette colours = bullet->palette();
            colours.setColor(QPalette::WindowText, Palette::textTertiary);
            bullet->setPalette(colours);
            line->addWidget(bullet, 0, Qt::AlignTop);
            line->addWidget(piece(), 1);
            list->addLayout(line);
        }
        m_layout->addLayout(list);
    }
    // No real block has the shape -1, so the next text with content differs from it and is built.
    if (m_shape.isEmpty())
        m_shape.append(-1); // nothing to show, but built
}

void SaidText::fill()
{
    const QList<QStringList> blocks = saidBlocks(m_text, m_plain);
    qsizetype index = 0;
    for (qsizetype b = 0; b < blocks.size(); ++b) {
        const bool lastBlock = b == blocks.size() - 1;
        const QStringList &lines = blocks[b];
        const auto show = [&](const QString &text, bool last) {
            // Keeps the index within the pieces that were built.
            if (index >= m_pieces.size())
                return;
            StyledText styled = styledSaid(text);
            // Only the final paragraph or row fades. Opacities beyond its words are dropped and do
            // not reach into the piece before it.
            if (last)
                styled = fadedSaid(styled, m_fading, m_color);
            m_pieces[index++]->setStyledText(styled);
        };
        if (isBulletList(lines)) {
            // Drops the two characters "- ", since the row has its own bullet label.
            for (qsizetype row = 0; row < lines.size(); ++row)
                show(lines[row].mid(2), lastBlock && row == lines.size() - 1);
        } else {
            show(lines.join(u'\n'), lastBlock);
        }
    }
}

} // namespace talvo
