#include "core/records/artifacts/canvas.h"

#include "core/records/coding/fields.h"

#include <cmath>

namespace talvo {

namespace {

constexpr qsizetype maxFrames = 24;
constexpr double maxSide = 4096;

const auto frameFields = recordFields<CanvasFrame>(field("title", &CanvasFrame::title),
                                                   field("file", &CanvasFrame::file), field("x", &CanvasFrame::x),
                                                   field("y", &CanvasFrame::y), field("w", &CanvasFrame::w),
                                                   field("h", &CanvasFrame::h), field("picked", &CanvasFrame::picked));

struct Wrapped
{
    QList<CanvasFrame> frames;
};

const auto wrappedFields = recordFields<Wrapped>(field("frames", &Wrapped::frames).droppingBadElements());

// A path inside the artifact version: relative, without empty pieces and without "..".
bool staysInside(const QString &file)
{
    if (file.startsWith(QLatin1Char('/')))
        return false;
    const QStringList pieces = file.split(QLatin1Char('/'));
    return std::none_of(pieces.cbegin(), pieces.cend(),
                        [](const QString &piece) { return piece.isEmpty() || piece == QLatin1StringView(".."); });
}

} // namespace

QList<CanvasFrame> Artboards::frames(const QByteArray &document)
{
    QList<CanvasFrame> read;
    try {
        const QJsonValue json = parseJson(document);
        if (json.isArray()) {
            decodeJsonDroppingBadElements(json, read);
        } else {
            Wrapped wrapped;
            wrappedFields.decode(json, wrapped);
            read = std::move(wrapped.frames);
        }
    } catch (const DecodeError &) {
        return {};
    }

    QList<CanvasFrame> kept;
    for (CanvasFrame &frame : read) {
        if (kept.size() == maxFrames)
            break;
        if (!(frame.w > 0 && frame.h > 0) || !std::isfinite(frame.x) || !std::isfinite(frame.y)
            || !staysInside(frame.file))
            continue;
        frame.w = std::min(frame.w, maxSide);
        frame.h = std::min(frame.h, maxSide);
        kept.append(std::move(frame));
    }
    return kept;
}

QRectF Artboards::bounds(const QList<CanvasFrame> &frames)
{
    QRectF united;
    for (const CanvasFrame &frame : frames) {
        const QRectF rect(frame.x, frame.y, frame.w, frame.h);
        united = united.isNull() ? rect : united.united(rect);
    }
    return united;
}

void decodeJson(const QJsonValue &json, CanvasFrame &value) { frameFields.decode(json, value); }
void decodeJson(const JsonView &json, CanvasFrame &value) { frameFields.decode(json, value); }

} // namespace talvo
