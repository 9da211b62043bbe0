#include "ui/design/artifactcard.h"

#include "ui/design/fadetruncated.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace talvo {

ArtifactCard::ArtifactCard(const ArtifactRef &ref, const std::optional<RunnerArtifact> &artifact, bool gone,
                           const std::optional<QString> &agent, QWidget *parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_title(new FadeTruncated)
    , m_caption(new FadeTruncated)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(Metrics::textBoxInsets);
    column->setSpacing(Metrics::hairGap);
    m_title->setFont(fontFor(FontRole::control));
    m_title->setColor(Palette::text);
    m_caption->setFont(fontFor(FontRole::caption));
    m_caption->setColor(Palette::textTertiary);
    column->addWidget(m_title);
    column->addWidget(m_caption);
    setArtifact(artifact, gone, agent);
}

void ArtifactCard::setArtifact(const std::optional<RunnerArtifact> &artifact, bool gone,
                               const std::optional<QString> &agent)
{
    m_artifact = artifact;
    m_gone = gone;
    m_agent = agent;
    m_title->setText(title());
    m_caption->setText(caption());
    setAccessibleName(title());
    setAccessibleDescription(caption());
}

QString ArtifactCard::title() const
{
    if (m_artifact && !m_artifact->title.isEmpty())
        return m_artifact->title;
    if (m_gone)
        return tr("This artifact is gone");
    return m_artifact ? tr("Untitled") : tr("Loading…");
}

QString ArtifactCard::caption() const
{
    if (!m_artifact)
        return m_gone ? tr("The runner no longer has it.") : QString();
    return m_artifact->caption(m_ref.version, m_agent);
}

void ArtifactCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Metrics::boxRadius, Metrics::boxRadius);
    painter.fillPath(shape, Palette::white06);
    painter.setPen(QPen(Palette::white10, 1));
    painter.drawPath(shape);
}

} // namespace talvo
