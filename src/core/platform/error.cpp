/*
 * Keeps an Error's sentence as a QString and as UTF-8, so that what() can return a pointer into
 * bytes the error owns.
 */
#include "core/platform/error.h"

namespace talvo {

Error::Error(QString sentence)
    : m_sentence(std::move(sentence))
    , m_what(m_sentence.toUtf8())
{
}

void Error::setSentence(QString sentence)
{
    // Both forms must change together; pointers from an earlier what() are void afterwards.
    m_sentence = std::move(sentence);
    m_what = m_sentence.toUtf8();
}

QString problemSentence(const std::exception &error)
{
    if (const auto *known = dynamic_cast<const Error *>(&error))
        return known->sentence();
    return QString::fromUtf8(error.what());
}

} // namespace talvo
