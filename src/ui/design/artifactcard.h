#pragma once

// The card of one version of an artifact in a conversation: its kind's symbol, its title and
// the line under it (kind, version, who made it) and, for a page, a small live preview. While
// it shows and its artifact is neither known nor gone, it runs the look-up its owner gave it;
// the owner tells it what was found (setArtifact). A look-up that failed runs again the next
// time the card shows. A click, Return or
// Space opens the viewer through the opener the shell sets; without one, or once the runner
// no longer keeps the artifact, the card can't be opened.
//
// Previews are web views, which the shell makes (ui/design knows none). At most four are
// live at once, only on cards in view; a card that leaves the view keeps a picture of its
// preview.

#include "core/platform/cancellation.h"
#include "core/records/artifacts/artifact.h"
#include "ui/design/controlbutton.h"

#include <QCoroTask>
#include <QPixmap>
#include <QPointer>

#include <functional>
#include <optional>

namespace talvo {

class FadeTruncated;
class ShownTask;

class ArtifactCard : public ControlButton
{
    Q_OBJECT
public:
    static constexpr int previewHeight = 116;
    static constexpr int maxLivePreviews = 4;

    using Opener = std::function<void(const ArtifactCard &card)>;
    // A page's preview without scripts, the card's child; none when previews can't be shown.
    using PreviewMaker = std::function<QWidget *(const ArtifactRef &ref, QWidget *parent)>;
    // Asks for the artifact of `id`; what it finds reaches the card through its owner.
    using LookUp = std::function<QCoro::Task<>(QString id, CancellationToken cancel)>;

    ArtifactCard(const ArtifactRef &ref, const std::optional<RunnerArtifact> &artifact, bool gone,
                 const std::optional<QString> &agent, QWidget *parent = nullptr);
    ~ArtifactCard() override;

    // Set by the shell for every card; none closes every card.
    static void setOpener(Opener opener);
    static void setPreviewMaker(PreviewMaker maker);
    // Previews live now, among all cards.
    static int livePreviews();

    void setArtifact(const std::optional<RunnerArtifact> &artifact, bool gone, const std::optional<QString> &agent);
    // Looks the artifact up while the card shows, unless it is known or gone by then.
    void lookUpWhileShown(LookUp lookUp);
    // Whether a look-up runs now: it has not yet asked, or waits for its answer.
    bool isLookingUp() const;
    const ArtifactRef &ref() const { return m_ref; }
    const std::optional<RunnerArtifact> &artifact() const { return m_artifact; }
    const std::optional<QString> &agent() const { return m_agent; }
    bool isGone() const { return m_gone; }

    QString title() const;
    QString caption() const;
    QString symbol() const;
    QString spokenName() const override;
    bool wantsPreview() const;
    bool hasLivePreview() const { return !m_preview.isNull(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    static void balancePreviews();
    void watchScrolling();
    void placePreview();
    void dropPreview(bool keepPicture);
    void refresh();

    ArtifactRef m_ref;
    std::optional<RunnerArtifact> m_artifact;
    bool m_gone = false;
    std::optional<QString> m_agent;
    FadeTruncated *m_title;
    FadeTruncated *m_caption;
    QPointer<QWidget> m_preview;
    QPixmap m_picture; // the preview as it was when it left the view
    ShownTask *m_lookUp = nullptr;
};

} // namespace talvo
