/*
 * Puts a question into an ask card and paints the rounded ground behind it. The question is first
 * turned into the card's content, with its choices as options and the two callbacks attached; the
 * widget then just holds the card in its margins.
 */
#include "ui/pages/conversation/brainquestion.h"

#include "core/records/inbox/cardoption.h"
#include "ui/design/askcard.h"
#include "ui/design/palette.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace talvo {

namespace {

AskContent contentOf(const Plan::Question &question, std::function<void(const QString &)> choose,
                     std::function<void()> later)
{
    // A copy, so that dropping the plan leaves the caller's question whole. The options below are
    // made from this copy.
    Plan::Question shown = question;
    shown.plan.reset(); // the card never shows the plan
    AskContent content;
    content.kind = BrainQuestion::tr("Question");
    content.title = question.text;
    content.options = cardOptions(shown);
    content.keyboardEnabled = true;
    content.hint = BrainQuestion::tr("Or answer in your own words below");
    content.explains = true;
    // The card reports the whole option, while the caller wants just its answer text.
    content.onChoose = [choose = std::move(choose)](const CardOption &option) { choose(option.answer); };
    content.onLater = std::move(later);
    return content;
}

} // namespace

BrainQuestion::BrainQuestion(const Plan::Question &question, std::function<void(const QString &)> choose,
                             std::function<void()> later, QWidget *parent)
    : QWidget(parent)
    , m_card(new AskCard(contentOf(question, std::move(choose), std::move(later)), this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 12);
    column->setSpacing(0);
    column->addWidget(m_card);
}

void BrainQuestion::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 18, 18);
    painter.fillPath(shape, Palette::card);
}

} // namespace talvo
