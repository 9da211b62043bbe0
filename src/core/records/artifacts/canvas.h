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
// that do not read, have no area, lie off the finite plane or point outside their version
// are dropped, at most 24 are kept, and sizes are capped at 4096. Never fails.
QList<CanvasFrame> frames(const QByteArray &document);

// The smallest rectangle that holds every frame; the empty rectangle for no frames.
QRectF bounds(const QList<CanvasFrame> &frames);

} // namespace Artboards

void decodeJson(const QJsonValue &json, CanvasFrame &value);
void decodeJson(const JsonView &json, CanvasFrame &value);

} // namespace talvo
