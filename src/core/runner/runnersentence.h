#pragma once

#include <QString>

#include <exception>

namespace talvo {

// Our own sentence for a runner's refusal with this HTTP status, where it gave none of its own.
QString runnerStatusSentence(int status);

// What a failure reads as for a person: a refusal's message when it reads as a sentence (a
// capital first); for a runner's bare word ("not found"), our sentence for its status; any
// other failure's own sentence.
QString readableProblem(const std::exception &error);

} // namespace talvo
