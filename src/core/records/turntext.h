#pragma once

// Two texts that every place sending the user's words uses.

#include <QString>

namespace talvo {

// Whether a short utterance only calls something off ("never mind", "stop", …), so it is
// not a message for the runner.
bool isCancelPhrase(const QString &text);

// A message that also reports the question Talvo asked and the user's answer.
QString answeredQuestionText(const QString &text, const QString &asked, const QString &answered);

} // namespace talvo
