#include "core/platform/error.h"

namespace talvo {

Error::Error(QString sentence)
    : m_sentence(std::move(sentence))
    , m_what(m_sentence.toUtf8())
{
}

void Error::setSentence(QString sentence)
{
    m_sentence = std::move(sentence);
    m_what = m_sentence.toUtf8();
}

} // namespace talvo
