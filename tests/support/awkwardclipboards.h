#pragma once

// The clipboards a paste must take without harm, each put on the application's real
// clipboard: nothing on it, a copy taken off again, a program that copied and quit (X11 then
// hands over a source with no formats at all), and one that changed while it was read (its
// formats still listed, their data gone).

#include <QList>

#include <functional>

namespace talvo::test {

struct AwkwardClipboard
{
    const char *name;
    std::function<void()> put;
};

QList<AwkwardClipboard> awkwardClipboards();

} // namespace talvo::test
