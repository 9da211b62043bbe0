#pragma once

// How artifact cards open: the viewer over the card's window, fed from the runner the feed
// follows, and the page previews, from the web module. Made once by the application; while
// it lives every card can open.

#include "core/feed/artifactfiles.h"

namespace talvo {

class RunnerSource;

class ArtifactOpening
{
public:
    explicit ArtifactOpening(const RunnerSource &source);
    ~ArtifactOpening();

    ArtifactOpening(const ArtifactOpening &) = delete;
    ArtifactOpening &operator=(const ArtifactOpening &) = delete;

private:
    ArtifactFiles m_files;
};

} // namespace talvo
