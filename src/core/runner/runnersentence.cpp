#include "core/runner/runnersentence.h"

#include "core/runner/runnererror.h"

namespace talvo {

QString runnerStatusSentence(int status)
{
    if (status == 401)
        return QStringLiteral("The runner didn't let this device in.");
    return QStringLiteral("The runner answered %1.").arg(status);
}

QString readableProblem(const std::exception &error)
{
    const auto *refused = dynamic_cast<const RunnerError *>(&error);
    if (!refused || !refused->status())
        return problemSentence(error);
    const QString words = refused->message().trimmed();
    const bool sentence = !words.isEmpty() && words.front().isUpper()
        && QStringView(u".!?\u2026").contains(words.back());
    return sentence ? refused->message() : runnerStatusSentence(*refused->status());
}

} // namespace talvo
