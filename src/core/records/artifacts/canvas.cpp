/*
 * Reads a canvas document into frames that keep to fixed limits, and works out the board's
 * geometry and zoom. The frames that pass frames() go to bounds(), whose width fit() turns into a
 * factor; shown() combines that with the user's choice and pinch, and shownSide() applies the
 * result to one side of a frame. All of it is plain calculation without shared state.
 */
#include "core/records/artifacts/canvas.h"

#include "core/records/coding/fields.h"

#include <cmath>

namespace talvo {

namespace {

constexpr qsizetype maxFrames = 24;
constexpr double maxSide = 4096;
// Farther out, a board's bounds grow too wide to lay out or scroll through.
constexpr double maxReach = 100000;

const auto frameFields = recordFields<CanvasFrame>(field("title", &CanvasFrame::title),
                                                   field("file", &CanvasFrame::file), field("x", &CanvasFrame::x),
                                                   field("y", &CanvasFrame::y), field("w", &CanvasFrame::w),
                                                   field("h", &CanvasFrame::h), field("picked", &CanvasFrame::picked));

struct Wrapped
{
    QList<CanvasFrame> frames;
};

const auto wrappedFields = recordFields<Wrapped>(field("frames", &Wrapped::frames).droppingBadElements());

// A path inside the artifact version: relative, without empty, "." or ".." pieces, so that
// it reads the same as the URL it becomes.
bool staysInside(const QString &file)
{
    if (file.startsWith(QLatin1Char('/')))
        return false;
    const QStringList pieces = file.split(QLatin1Char('/'));
    // An empty name splits into one empty piece, so it is refused here, as are "a//b" and "a/".
    return std::none_of(pieces.cbegin(), pieces.cend(), [](const QString &piece) {
        return piece.isEmpty() || piece == QLatin1StringView(".") || piece == QLatin1StringView("..");
    });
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
            // Anything but an object, or an object without "frames", throws here and ends as an
            // empty list.
            wrappedFields.decode(json, wrapped);
            read = std::move(wrapped.frames);
        }
    } catch (const DecodeError &) {
        return {};
    }

    QList<CanvasFrame> kept;
    for (CanvasFrame &frame : read) {
        // Only kept frames count, so dropped ones use up no places.
        if (kept.size() == maxFrames)
            break;
        // The comparisons are negated so that NaN, which fails each of them, is dropped too.
        if (!(frame.w > 0 && frame.h > 0) || !(std::abs(frame.x) <= maxReach) || !(std::abs(frame.y) <= maxReach)
            || !staysInside(frame.file))
            continue;
        // Sizes are capped before the far edge is tested: x 95000 with w 9000 ends at 99096 and
        // stays, where the uncapped edge of 104000 would drop it.
        frame.w = std::min(frame.w, maxSide);
        frame.h = std::min(frame.h, maxSide);
        if (std::abs(frame.x + frame.w) > maxReach || std::abs(frame.y + frame.h) > maxReach)
            continue;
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

double Artboards::fit(double boardWidth, double width, double margin)
{
    // A board of 2000 in a width of 1040 with margins of 20 gives 0.5. The lower limit of 1 avoids
    // dividing by zero for an empty board.
    return std::min(1.0, (width - 2 * margin) / std::max(boardWidth, 1.0));
}

double Artboards::shown(std::optional<double> chosen, double fit, double pinch)
{
    // The clamp comes after the pinch, so 2.0 pinched by 2 shows as 3.0.
    return std::clamp(chosen.value_or(fit) * pinch, minZoom, maxZoom);
}

double Artboards::zoomedIn(double shown) { return std::min(shown * zoomStep, maxZoom); }
double Artboards::zoomedOut(double shown) { return std::max(shown / zoomStep, minZoom); }

QString Artboards::percentText(double shown) { return QString::number(std::llround(shown * 100)) + u'%'; }

double Artboards::shownSide(double side, double shown, double devicePixelRatio)
{
    // At a ratio of 2 the cap is 4096 logical pixels. A ratio below 1 counts as 1, so it never
    // raises the cap.
    return std::min(side * shown, maxDevicePixels / std::max(devicePixelRatio, 1.0));
}

void decodeJson(const QJsonValue &json, CanvasFrame &value) { frameFields.decode(json, value); }
void decodeJson(const JsonView &json, CanvasFrame &value) { frameFields.decode(json, value); }

} // namespace talvo
