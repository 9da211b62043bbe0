#pragma once

// How artifact cards open: the viewer over the card's window, fed from the runner the feed
// follows, and the page previews, from the web module. Made once by the application; while
// it lives, and while a runner is set, every card that the runner still keeps can open.

#include "core/feed/artifactfiles.h"

#include <QObject>

namespace talvo {

class FeedStore;
class RunnerSource;

class ArtifactOpening : public QObject
{
    Q_OBJECT
public:
    // `source` and `store` outlive this.
    ArtifactOpening(const RunnerSource &source, const FeedStore &store, QObject *parent = nullptr);
    ~ArtifactOpening() override;

private:
    void follow();

    const RunnerSource &m_source;
    ArtifactFiles m_files;
    bool m_open = false;
};

} // namespace talvo
