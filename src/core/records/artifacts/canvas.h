#pragma once

// The frames of a canvas artifact: pages placed on a board, read from the canvas
// version's document file.

#include "core/records/coding/jsonview.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

class QByteArray;
class QJsonValue;

namespace talvo {

struct CanvasFrame
{
    std::optional<QString> title;
    QString file; // the frame's page, relative to the artifact version
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    std::optional<bool> picked;
    bool operator==(const CanvasFrame &) const = default;
};

namespace Artboards {

// The frames to lay out: a document that is a list of frames or {"frames": [...]}; frames
// that do not read, have no area, reach beyond ±100,000 or point outside their version
// (or through a "." piece) are dropped, at most 24 are kept, and sizes are capped at 4096. Never fails.
QList<CanvasFrame> frames(const QByteArray &document);

// The smallest rectangle that holds every frame; the empty rectangle for no frames.
QRectF bounds(const QList<CanvasFrame> &frames);

// The board's zoom stays where the web engine can draw pages: it zooms no page below a
// quarter.
inline constexpr double minZoom = 0.25;
inline constexpr double maxZoom = 3.0;
inline constexpr double zoomStep = 1.25;

// The factor that fits the board's width into `width` less a margin on each side, never
// above 1; the height never limits it.
double fit(double boardWidth, double width, double margin);
// The factor shown: the one chosen, else the fit, times a pinch under way, within the range.
double shown(std::optional<double> chosen, double fit, double pinch = 1);
double zoomedIn(double shown);
double zoomedOut(double shown);
// "88%".
QString percentText(double shown);
// A frame's side on screen, in logical pixels, capped so that its page never asks for a
// surface of more than `maxDevicePixels` a side.
inline constexpr double maxDevicePixels = 8192;
double shownSide(double side, double shown, double devicePixelRatio);

} // namespace Artboards

void decodeJson(const QJsonValue &json, CanvasFrame &value);
void decodeJson(const JsonView &json, CanvasFrame &value);

} // namespace talvo
