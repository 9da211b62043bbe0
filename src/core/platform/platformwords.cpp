#include "core/platform/platformwords.h"

namespace talvo {

namespace {

struct Rewording
{
    const char *theirs;
    const char *ours;
};

// Longer phrases first, so that a phrase is replaced before any word inside it.
constexpr Rewording table[] = {
    {"System Settings", "system settings"},
    {"Login Items", "startup applications"},
    {"This iPhone", "This phone"},
    {"this iPhone", "this phone"},
    {"This Mac", "This computer"},
    {"this Mac", "this computer"},
    {"Your Mac", "Your computer"},
    {"your Mac", "your computer"},
    {"Keychain", "keyring"},
};

} // namespace

QString platformWords(QString sentence)
{
    for (const Rewording &entry : table)
        sentence.replace(QLatin1StringView(entry.theirs), QLatin1StringView(entry.ours));
    return sentence;
}

} // namespace talvo
