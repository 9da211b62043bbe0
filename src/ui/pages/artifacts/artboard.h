#pragma once

// A canvas artifact: its frames (pages of one version) placed on a board at one zoom, over a
// dotted background that stays put while the board scrolls both ways. Ctrl and the wheel,
// a pinch, Ctrl++, Ctrl+− and Ctrl+0 or the zoom bar zoom it. Only the frames in view hold a
// live web view; the others show their label and border.

#include "core/records/artifacts/artifact.h"
#include "core/records/artifacts/canvas.h"

#include <QAbstractScrollArea>
#include <QPointer>

#include <optional>

class QLabel;

namespace talvo {

class ArtifactFiles;
class ArtifactLinkGate;
class ArtifactWeb;

// The dotted background: dots 1.5 across on a 16 px lattice starting 8 px in, white at 10 %,
// over the window colour.
void paintDotGrid(QPainter &painter, const QRectF &area);

class Artboard : public QAbstractScrollArea
{
    Q_OBJECT
public:
    static constexpr int titleHeight = 20;
    static constexpr int margin = 24;

    // `files`, `links` and `web` (none: frames stay empty) outlive the board.
    Artboard(ArtifactRef ref, QList<CanvasFrame> frames, const ArtifactFiles *files, ArtifactLinkGate *links,
             ArtifactWeb *web, QWidget *parent = nullptr);

    double zoom() const;
    // None: the board fits the width.
    void setChosenZoom(std::optional<double> zoom);
    void zoomIn() { setChosenZoom(Artboards::zoomedIn(zoom())); }
    void zoomOut() { setChosenZoom(Artboards::zoomedOut(zoom())); }

    // The frames that hold a live web view now.
    int liveViews() const;
    QString percentText() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    class FrameBox;

    void layoutBoard();

    ArtifactRef m_ref;
    QList<CanvasFrame> m_frames;
    QRectF m_bounds;
    const ArtifactFiles *m_files;
    QPointer<ArtifactLinkGate> m_links;
    ArtifactWeb *m_web;
    std::optional<double> m_chosen;
    QList<FrameBox *> m_boxes;
    QWidget *m_bar;
    QLabel *m_percent;
};

} // namespace talvo
