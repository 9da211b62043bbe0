/*
 * Builds the version line from two texts, which appVersionText takes from the build's macros.
 */
#include "core/app/appversion.h"

namespace talvo {

namespace {

QString trimmedOfBlanks(const QString &text)
{
    // Strips spaces and tabs but not line breaks, unlike QString::trimmed. For all-blank text
    // start reaches end, so the second loop doesn't run and the result is empty.
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text.at(start) == u' ' || text.at(start) == u'\t'))
        ++start;
    while (end > start && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t'))
        --end;
    return text.mid(start, end - start);
}

} // namespace

QString versionText(const QString &version, const QString &build)
{
    const QString shortVersion = trimmedOfBlanks(version);
    const QString number = trimmedOfBlanks(build);
    if (!shortVersion.isEmpty() && !number.isEmpty())
        return shortVersion + QStringLiteral(" (") + number + u')';
    if (!shortVersion.isEmpty())
        return shortVersion;
    if (!number.isEmpty())
        return QStringLiteral("build ") + number;
    return QStringLiteral("unknown version");
}

// QStringLiteral needs a literal, so TALVO_VERSION must be defined as a quoted string.
QString appVersion() { return QStringLiteral(TALVO_VERSION); }

QString appVersionText() { return versionText(QStringLiteral(TALVO_VERSION), QStringLiteral(TALVO_BUILD)); }

} // namespace talvo
