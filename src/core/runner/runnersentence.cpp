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
    // Our own sentences, and the runner's, begin with a capital; a bare word does not.
    const QString words = refused->message().trimmed();
    return !words.isEmpty() && words.front().isUpper() ? refused->message() : runnerStatusSentence(*refused->status());
}

} // namespace talvo
