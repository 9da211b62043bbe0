/*
 * Stacks a live face above the words received so far, and passes later text on to the same words
 * widget.
 */
#include "ui/pages/conversation/streaminganswer.h"

#include "ui/design/arrivingsaid.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/talvoface.h"

#include <QVBoxLayout>

namespace talvo {

StreamingAnswer::StreamingAnswer(const ConversationState::Streamed &streamed, QWidget *parent)
    : QWidget(parent)
    , m_face(new TalvoFaceLive(false, 22, true, this))
    , m_words(new ArrivingSaid(streamed.text, Palette::white80, streamed.since, this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Metrics::gap);
    column->addWidget(m_face, 0, Qt::AlignLeft);
    column->addWidget(m_words);
}

// Only the text is passed on: `since` is read once, in the constructor, so a later value has no
// effect here.
void StreamingAnswer::setStreamed(const ConversationState::Streamed &streamed) { m_words->setText(streamed.text); }

} // namespace talvo
