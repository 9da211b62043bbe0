#pragma once

#include <QString>

namespace talvo {

// The floating talk pill, as the controller sees it. The window lives in the user
// interface, which installs its host; the controller decides when it shows.
class TalkPillHost
{
public:
    virtual ~TalkPillHost() = default;

    // Makes the pill on first use, places it on the pointer's screen and shows it.
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool isVisible() const = 0;
    // Asks a screen reader to read `text` at once.
    virtual void announce(const QString &text) = 0;
};

} // namespace talvo
