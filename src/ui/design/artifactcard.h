#pragma once

// The card of one version of an artifact in a conversation: its title and the line under it
// (kind, version, who made it). It shows what it is given and fetches nothing itself: its
// owner looks the artifact up.

#include "core/records/artifacts/artifact.h"

#include <QWidget>

#include <optional>

namespace talvo {

class FadeTruncated;

class ArtifactCard : public QWidget
{
    Q_OBJECT
public:
    ArtifactCard(const ArtifactRef &ref, const std::optional<RunnerArtifact> &artifact, bool gone,
                 const std::optional<QString> &agent, QWidget *parent = nullptr);

    void setArtifact(const std::optional<RunnerArtifact> &artifact, bool gone, const std::optional<QString> &agent);
    const ArtifactRef &ref() const { return m_ref; }
    QString title() const;
    QString caption() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ArtifactRef m_ref;
    std::optional<RunnerArtifact> m_artifact;
    bool m_gone = false;
    std::optional<QString> m_agent;
    FadeTruncated *m_title;
    FadeTruncated *m_caption;
};

} // namespace talvo
