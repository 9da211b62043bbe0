#pragma once

// The outside-link gate one artifact view shares among its web views: a press over any of
// them opens the gate for a second, a link the user really clicked spends it and is handed to
// `ask`, and once the user refused outside links no link is handed on again.

#include "core/records/artifacts/artifact.h"

#include <QObject>
#include <QUrl>

#include <functional>

namespace talvo {

class ArtifactLinkGate : public QObject
{
    Q_OBJECT
public:
    using Clock = LinkGate::Clock;

    explicit ArtifactLinkGate(QObject *parent = nullptr);

    void touch() { m_gate.touch(m_now()); }
    void refuse() { m_gate.refused = true; }
    const LinkGate &gate() const { return m_gate; }

    // A link activation to http or https: when it spends a press, `ask` hears of the
    // address on the next turn of the event loop, once the navigation has been refused.
    void linkClicked(const QUrl &url);

    // What to do with an outside link the user clicked; nothing at first.
    void setAsk(std::function<void(const QUrl &)> ask) { m_ask = std::move(ask); }
    // Tests tell the time.
    void setClock(std::function<Clock::time_point()> now) { m_now = std::move(now); }

private:
    LinkGate m_gate;
    std::function<void(const QUrl &)> m_ask;
    std::function<Clock::time_point()> m_now;
};

} // namespace talvo
