/*
 * Reads two small text files from a folder and checks the form of a token. Both readers pass a
 * byte limit to readPrivateFile and answer with nothing when the file is no use. The token reader
 * refuses a file that breaks its rules, while the error reader takes what it can get.
 */
#include "core/platform/runnerfiles.h"

#include "core/platform/privatefile.h"

#include <algorithm>

namespace talvo {

namespace {
constexpr qsizetype largestTokenFile = 4096;
constexpr qsizetype shortestToken = 32;
constexpr qsizetype lastStartErrorLimit = 2048;
} // namespace

std::optional<QString> readAPIToken(const QString &folder)
{
    // One byte more than the largest accepted file, so that an oversized file shows.
    const auto file = readPrivateFile(folder + QStringLiteral("/api-token"), largestTokenFile + 1);
    // Mode 0640 & 077 is 040, so a file its group can read is refused; 0600 gives 0.
    if (!file || (file->mode & 077) != 0 || file->bytes.size() > largestTokenFile)
        return std::nullopt;

    QByteArray token = file->bytes;
    while (token.endsWith('\n') || token.endsWith('\r'))
        token.chop(1);
    const bool printable = std::all_of(token.cbegin(), token.cend(), [](char byte) {
        return static_cast<unsigned char>(byte) >= 0x21 && static_cast<unsigned char>(byte) <= 0x7E;
    });
    // The size counts without line ends: 32 bytes that end in a newline leave 31, which is too
    // short.
    if (token.size() < shortestToken || !printable)
        return std::nullopt;
    return QString::fromLatin1(token);
}

std::optional<QString> readLastStartError(const QString &folder)
{
    // A longer file is cut, not refused; a character cut in two becomes U+FFFD.
    const auto file = readPrivateFile(folder + QStringLiteral("/last-start-error"), lastStartErrorLimit);
    if (!file)
        return std::nullopt;
    const QString text = QString::fromUtf8(file->bytes).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

bool isRunnerToken(const QString &text)
{
    return text.size() == 64 && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
           });
}

} // namespace talvo
