#pragma once

// The answer of a turn while it streams in: the working face, and the words received so far
// revealed as they arrive. The row grows with the text received, not with the reveal.

#include "core/records/conversation/conversationstate.h"

#include <QWidget>

namespace talvo {

class ArrivingSaid;
class TalvoFaceLive;

class StreamingAnswer : public QWidget
{
    Q_OBJECT
public:
    explicit StreamingAnswer(const ConversationState::Streamed &streamed, QWidget *parent = nullptr);

    void setStreamed(const ConversationState::Streamed &streamed);
    ArrivingSaid *words() const { return m_words; }

private:
    TalvoFaceLive *m_face;
    ArrivingSaid *m_words;
};

} // namespace talvo
