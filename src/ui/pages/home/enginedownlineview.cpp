/*
 * Mirrors a model's message and visibility in a warning row with a retry button. Both of the
 * model's signals lead to showLine(), which reads everything again, so their order doesn't matter.
 * A click only calls the model's tryAgain(); the view changes when the model next signals.
 */
#include "ui/pages/home/enginedownlineview.h"

#include "core/app/enginedownline.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/pillbutton.h"
#include "ui/design/symbolview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace talvo {

EngineDownLineView::EngineDownLineView(EngineDownLine &line, QWidget *parent)
    : QWidget(parent)
    , m_line(line)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The contents sit in a widget of their own, so they can be hidden while the view itself stays
    // visible to its host.
    m_block = new QWidget;
    auto *block = new QVBoxLayout(m_block);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(Metrics::gap);

    auto *sentenceRow = new QHBoxLayout;
    sentenceRow->setSpacing(Metrics::smallGap);
    sentenceRow->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle"), Palette::orange, 14), 0,
                           Qt::AlignTop);
    m_sentence = new QLabel;
    // Without this, QLabel guesses the format, and a message that looks like HTML would be
    // rendered as markup.
    m_sentence->setTextFormat(Qt::PlainText);
    m_sentence->setWordWrap(true);
    m_sentence->setFont(fontFor(FontRole::caption));
    m_sentence->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette colours = m_sentence->palette();
    colours.setColor(QPalette::WindowText, Palette::orange);
    m_sentence->setPalette(colours);
    sentenceRow->addWidget(m_sentence, 1);
    block->addLayout(sentenceRow);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(Metrics::gap);
    m_tryAgain = new PillButton(tr("Try Again"));
    buttons->addWidget(m_tryAgain);
    buttons->addStretch(1);
    block->addLayout(buttons);
    outer->addWidget(m_block);

    connect(m_tryAgain, &PillButton::clicked, this, [this] { m_line.tryAgain(); });
    connect(&m_line, &EngineDownLine::shownChanged, this, &EngineDownLineView::showLine);
    connect(&m_line, &EngineDownLine::messageChanged, this, &EngineDownLineView::showLine);
    // The signals tell only of later changes, so the present state is read once here.
    showLine();
}

// isVisibleTo() leaves the ancestors out of it, so the sentence is returned even before the window
// is shown.
QString EngineDownLineView::sentence() const { return m_block->isVisibleTo(this) ? m_sentence->text() : QString(); }

void EngineDownLineView::showLine()
{
    m_sentence->setText(m_line.message());
    m_block->setVisible(m_line.shown());
}

} // namespace talvo
