/*
 * Checks a laid-out widget tree for faults a user would see, collects the texts it paints, and
 * saves pictures of it. layoutFaults() walks the root and its descendants, skips what is not seen,
 * and passes the rest through four checks that append to one list. What a widget paints is learnt
 * by rendering it into a device that records text, which serves both the elision check and
 * shownTexts(). The checks read the geometry as it stands, so layouts must have settled first, as
 * saveScreen() sees to before it paints and checks.
 */
#include "support/screens.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPaintEngine>
#include <QPainter>
#include <QStackedLayout>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <optional>

namespace talvo::test {

namespace {

enum class Check { inside, apart, text, named };

// The views that break a rule on purpose, each with its reason. Keep this list short: a view
// that lands here hides every later fault of the same kind in it.
struct Exception
{
    // Compared with meta-object names, so it is spelled with its namespace; a class without
    // Q_OBJECT goes by the name of its nearest base that has one.
    const char *className; // the widget the rule is waived for (or its subclasses)
    Check check;
    const char *why;
};

const Exception exceptions[] = {
    {"talvo::FadeTruncated", Check::text, "clips its text under a fade on purpose"},
    {"talvo::TalkPill", Check::text, "ends a reply too long for its lines with \"…\", as a cut reply ends"},
    {"QQuickWidget", Check::named, "a web view's page names its own content to assistive technology"},
};

bool waived(const QWidget *widget, Check check)
{
    for (const Exception &exception : exceptions) {
        // A waiver covers one check: a widget excused for its text is still checked for overlaps
        // and names.
        if (exception.check == check && widget->inherits(exception.className))
            return true;
    }
    return false;
}

QString rectText(const QRect &rect)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

QString accessibleName(QWidget *widget)
{
    // A widget without an interface gives an empty name, which nameOf() leaves out and
    // checkNamed() reports.
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

// "talvo::PillButton 'merge' «Merge» (12,40 80x28)", its rectangle in the root's coordinates.
QString nameOf(QWidget *widget, const QWidget *root)
{
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        name += QStringLiteral(" '%1'").arg(widget->objectName());
    if (const QString accessible = accessibleName(widget); !accessible.isEmpty())
        name += QStringLiteral(" \u00ab%1\u00bb").arg(accessible.left(60));
    // Mapped through the parents: a child at 5,5 in a parent at 10,20 under the root is named at
    // 15,25.
    const QPoint at = widget == root ? QPoint() : widget->mapTo(root, QPoint());
    return name + u' ' + rectText(QRect(at, widget->size()));
}

// Everything a user sees of the root: visible descendants, not those of other windows and
// not those faded out entirely.
bool seen(const QWidget *widget, const QWidget *root)
{
    // Asks about visibility relative to the root, so a tree whose root was never shown can still
    // be checked.
    if (widget != root && (widget->isWindow() || !widget->isVisibleTo(root)))
        return false;
    // An opacity effect fades the whole subtree, so the ancestors count too, up to but not
    // including the root. Only an opacity of exactly 0 hides: a widget at 0.01 is still checked.
    for (const QWidget *at = widget; at && at != root; at = at->parentWidget()) {
        if (const auto *fade = qobject_cast<QGraphicsOpacityEffect *>(at->graphicsEffect());
            fade && fade->isEnabled() && fade->opacity() == 0)
            return false;
    }
    return true;
}

// True when `parent` is the viewport of a scroll area, whose content may be larger than it or lie
// partly outside.
bool scrolls(const QWidget *parent)
{
    const auto *area = qobject_cast<const QAbstractScrollArea *>(parent->parentWidget());
    return area && area->viewport() == parent;
}

// A paint device that keeps the texts drawn on it, and draws nothing.
class TextRecorder final : public QPaintDevice
{
public:
    // Takes the resolution of the widget, since fonts sized in points would otherwise measure
    // differently here and text could be elided at another place than on the widget.
    TextRecorder(QSize size, const QWidget *like)
        : m_size(size)
        , m_dpiX(like->logicalDpiX())
        , m_dpiY(like->logicalDpiY())
    {
    }
    ~TextRecorder() override = default;

    QPaintEngine *paintEngine() const override { return &m_engine; }
    const QStringList &texts() const { return m_engine.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            // Millimetres from pixels at 25.4 to the inch, in whole numbers: 96 pixels at 96 dpi
            // give 24384 / 960 = 25.
            return m_size.width() * 254 / (10 * m_dpiX);
        case PdmHeightMM:
            return m_size.height() * 254 / (10 * m_dpiY);
        case PdmDpiX:
        case PdmPhysicalDpiX:
            return m_dpiX;
        case PdmDpiY:
        case PdmPhysicalDpiY:
            return m_dpiY;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // This metric holds the ratio multiplied by a fixed scale, so the scale itself stands
            // for a ratio of 1.
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine final : public QPaintEngine
    {
    public:
        // Claims all features, so that QPainter does not emulate a lacking one with other drawing
        // calls.
        Engine()
            : QPaintEngine(AllFeatures)
        {
        }
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override { }
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { }
        // The base engine's rectangles, lines and ellipses end up in drawPolygon() or drawPath(),
        // so these two empty bodies swallow them as well.
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override { }
        void drawPath(const QPainterPath &) override { }
        void drawTextItem(const QPointF &, const QTextItem &item) override { texts.append(item.text()); }
        Type type() const override { return User; }

        QStringList texts;
    };

    QSize m_size;
    int m_dpiX;
    int m_dpiY;
    // Mutable because paintEngine() is const yet has to hand out an engine that can be written to.
    mutable Engine m_engine;
};

// The text `widget` itself draws, without its children: its pieces joined, since one line
// may come in several (a run of digits, a fallback font's run).
QString drawnText(QWidget *widget)
{
    TextRecorder recorder(widget->size(), widget);
    // The empty flags replace a default that includes children; with it, a child's text would be
    // reported again for each parent above it.
    widget->render(&recorder, QPoint(), QRegion(), QWidget::RenderFlags());
    return recorder.texts().join(QString());
}

// What the widget holds in full: its text, accessible name and tooltip.
QStringList wholeTexts(QWidget *widget)
{
    QStringList texts;
    // A widget with no `text` property yields an empty string here, so labels, buttons and plain
    // containers go the same way.
    for (const QString &text : {widget->property("text").toString(), accessibleName(widget), widget->toolTip()}) {
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts;
}

// A drawn text that is one of the widget's texts with "…" in place of a part of it.
std::optional<QString> elided(const QString &drawn, const QStringList &whole)
{
    const qsizetype mark = drawn.indexOf(u'\u2026');
    // A text that holds "…" itself, such as "Loading…", is drawn whole and is no elision.
    if (mark < 0
        || std::any_of(whole.cbegin(), whole.cend(), [&](const QString &text) { return text.contains(drawn); }))
        return std::nullopt;
    const QString head = drawn.left(mark), tail = drawn.mid(mark + 1);
    for (const QString &text : whole) {
        // "src/…/main.cpp" splits into "src/" and "/main.cpp", which fit "src/core/main.cpp". The
        // length test keeps the two ends from sharing characters: "ab…ba" does not stand for
        // "aba".
        if (text.size() > head.size() + tail.size() && text.startsWith(head) && text.endsWith(tail))
            return text;
    }
    return std::nullopt;
}

void checkInside(QWidget *widget, QWidget *root, QStringList &faults)
{
    QWidget *parent = widget->parentWidget();
    // Both rectangles are in the parent's coordinates: a child at x 70 and 40 wide reaches 110 and
    // is a fault in a parent 100 wide. A waiver on either of the two is enough.
    if (widget == root || !parent || scrolls(parent) || waived(parent, Check::inside) || waived(widget, Check::inside)
        || widget->geometry().isEmpty() || parent->rect().contains(widget->geometry()))
        return;
    faults.append(QStringLiteral("%1 reaches out of its parent %2").arg(nameOf(widget, root), nameOf(parent, root)));
}

void layoutWidgets(QLayout *layout, const QWidget *root, QList<QWidget *> &widgets)
{
    if (qobject_cast<QStackedLayout *>(layout))
        return; // one page over another is what it is for
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        // A hidden widget's item falls through to the second test, where layout() is null, as it
        // is for a spacer; neither adds anything.
        if (QWidget *widget = item->widget(); widget && seen(widget, root) && !widget->geometry().isEmpty())
            widgets.append(widget);
        else if (QLayout *inner = item->layout())
            layoutWidgets(inner, root, widgets);
    }
}

void checkApart(QWidget *widget, QWidget *root, QStringList &faults)
{
    if (!widget->layout() || waived(widget, Check::apart))
        return;
    QList<QWidget *> siblings;
    layoutWidgets(widget->layout(), root, siblings);
    for (qsizetype i = 0; i < siblings.size(); ++i) {
        for (qsizetype j = i + 1; j < siblings.size(); ++j) {
            // Touching is allowed: a widget 40 wide at x 0 and another at x 40 do not intersect.
            // Each pair is tested once.
            if (siblings[i]->geometry().intersects(siblings[j]->geometry()))
                faults.append(QStringLiteral("%1 and %2 overlap in the layout of %3")
                                  .arg(nameOf(siblings[i], root), nameOf(siblings[j], root), nameOf(widget, root)));
        }
    }
}

void checkText(QWidget *widget, QWidget *root, QStringList &faults)
{
    if (waived(widget, Check::text) || widget->size().isEmpty())
        return;
    if (auto *label = qobject_cast<QLabel *>(widget); label && !label->text().isEmpty()) {
        // A wrapping label is held to the height its text takes at the present width, and its
        // width is left free with a 0; one that does not wrap must have its full size hint.
        const QSize needs = label->wordWrap() ? QSize(0, label->heightForWidth(label->width())) : label->sizeHint();
        if (needs.width() > label->width() || needs.height() > label->height()) {
            faults.append(QStringLiteral("%1 cuts its text off: it needs %2x%3")
                              .arg(nameOf(widget, root))
                              .arg(needs.width())
                              .arg(needs.height()));
            // One fault is enough for a label, so a clipped one is not tested for "…" as well.
            return;
        }
    }
    const QStringList whole = wholeTexts(widget);
    // With no text held there is nothing to compare a drawing with, so the rendering is spared.
    if (whole.isEmpty())
        return;
    const QString drawn = drawnText(widget);
    if (const std::optional<QString> text = elided(drawn, whole))
        faults.append(QStringLiteral("%1 draws \"%2\" for \"%3\"").arg(nameOf(widget, root), drawn, text->left(80)));
}

void checkNamed(QWidget *widget, QWidget *root, QStringList &faults)
{
    // Strong and wheel focus include the Tab bit, click focus does not. A disabled widget takes no
    // focus, and one with a proxy passes it on.
    if (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isEnabled() || widget->focusProxy()
        || waived(widget, Check::named))
        return;
    // A name made of spaces alone counts as none.
    if (accessibleName(widget).trimmed().isEmpty())
        faults.append(QStringLiteral("%1 takes Tab focus but has no accessible name").arg(nameOf(widget, root)));
}

} // namespace

QStringList layoutFaults(QWidget *root)
{
    QStringList faults;
    // findChildren() goes through all levels but leaves out the root itself, so it is put in
    // first.
    QList<QWidget *> widgets{root};
    widgets.append(root->findChildren<QWidget *>());
    for (QWidget *widget : std::as_const(widgets)) {
        if (!seen(widget, root))
            continue;
        checkInside(widget, root, faults);
        checkApart(widget, root, faults);
        checkText(widget, root, faults);
        checkNamed(widget, root, faults);
    }
    return faults;
}

QStringList shownTexts(QWidget *root)
{
    QStringList texts;
    QList<QWidget *> widgets{root};
    widgets.append(root->findChildren<QWidget *>());
    for (QWidget *widget : std::as_const(widgets)) {
        if (!seen(widget, root) || widget->size().isEmpty())
            continue;
        // Drawn text wins over the property, so an elided label is listed with its "…" and not in
        // full.
        if (const QString drawn = drawnText(widget); !drawn.isEmpty())
            texts.append(drawn);
        else if (const QString text = widget->property("text").toString(); !text.isEmpty())
            texts.append(text);
    }
    return texts;
}

testing::AssertionResult shows(QWidget *root, const QStringList &texts)
{
    const QStringList shown = shownTexts(root);
    QStringList missing;
    for (const QString &text : texts) {
        // Each text must lie within what a single widget shows; one spread over two neighbours
        // counts as missing.
        if (std::none_of(shown.cbegin(), shown.cend(), [&](const QString &one) { return one.contains(text); }))
            missing.append(text);
    }
    if (missing.isEmpty())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "missing \"" << missing.join(QStringLiteral("\", \"")).toStdString()
                                       << "\" among \"" << shown.join(QStringLiteral("\" | \"")).toStdString() << '"';
}

QString saveScreen(QWidget *widget, const QString &name)
{
    const QString folder = QStringLiteral(TALVO_BUILD_DIR "/screens");
    QDir().mkpath(folder);
    // Polishing applies style and fonts, which the size hint read below depends on.
    widget->ensurePolished();
    if (QLayout *layout = widget->layout())
        layout->activate();
    // The attribute is set by an explicit resize, so a size the test chose is kept.
    if (!widget->testAttribute(Qt::WA_Resized))
        widget->resize(widget->sizeHint());
    // Shown offscreen, so that show events start what views start when they appear.
    const bool wasVisible = widget->isVisible();
    // Only a window is shown here; a child widget is rendered without being shown itself.
    if (!wasVisible && widget->isWindow())
        widget->show();
    QApplication::processEvents();
    // A change deep in the tree reaches the outer layouts one layout request at a time, as the
    // event loop's next turns would carry it.
    for (int hop = 0; hop < 16; ++hop)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

    constexpr qreal density = 2;
    // A 300x200 widget gives 600x400 pixels, while painting goes on in the widget's own units.
    QImage image(widget->size() * density, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(density);
    image.fill(widget->palette().color(QPalette::Window));
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QString file = folder + u'/' + name + QStringLiteral(".png");
    // Saved before the checks, so the picture is there to look at when they fail.
    image.save(file);

    const QStringList faults = layoutFaults(widget);
    for (const QString &fault : faults)
        ADD_FAILURE() << "screen " << name.toStdString() << ": " << fault.toStdString();
    return file;
}

} // namespace talvo::test
