#include "ui/app/talkpill.h"

#include "core/app/islandmodel.h"
#include "ui/design/fonts.h"
#include "ui/design/palette.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace talvo {

namespace {

constexpr qreal padding = 14;
constexpr qreal markSize = 10;
constexpr qreal markGap = 10;
constexpr qreal maxTextWidth = 380;
constexpr int fontSize = 14;
constexpr int maxLines = 4;

QColor markColor(const std::optional<TalkStage> &stage)
{
    if (stage == TalkStage::listening)
        return Palette::red;
    if (stage == TalkStage::thinking)
        return Palette::blue;
    return Palette::green;
}

// Lays out `text` in lines no wider than `width`, at most maxLines of them.
qreal layOut(QTextLayout &layout, qreal width)
{
    layout.beginLayout();
    qreal height = 0;
    for (int lines = 0; lines < maxLines; ++lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

} // namespace

TalkPill::TalkPill(IslandModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setAttribute(Qt::WA_TranslucentBackground);
    const auto changed = [this] {
        updateGeometry();
        update();
    };
    connect(&model, &IslandModel::turnChanged, this, changed);
    connect(&model, &IslandModel::replyChanged, this, changed);
}

QString TalkPill::text() const
{
    if (m_model.reply())
        return *m_model.reply();
    if (m_model.turn() == TalkStage::listening)
        return tr("Listening…");
    if (m_model.turn() == TalkStage::thinking)
        return tr("Thinking…");
    return QString();
}

QSize TalkPill::sizeHint() const { return {460, 160}; }

QRectF TalkPill::capsule() const
{
    QTextLayout layout(text(), systemFont(fontSize));
    const qreal textHeight = layOut(layout, maxTextWidth);
    qreal textWidth = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        textWidth = std::max(textWidth, layout.lineAt(i).naturalTextWidth());
    const QSizeF size(padding * 2 + markSize + markGap + std::ceil(textWidth),
                      padding * 2 + std::max(textHeight, markSize));
    return QRectF(QPointF((width() - size.width()) / 2, 8), size);
}

void TalkPill::paintEvent(QPaintEvent *)
{
    if (!m_model.turn())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = capsule();
    const qreal radius = std::min(box.height() / 2, 22.0);

    // A soft shadow under the capsule, then the capsule with a hairline edge.
    for (int ring = 3; ring >= 1; --ring) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 22 * ring));
        painter.drawRoundedRect(box.adjusted(-ring, -ring + 2, ring, ring + 2), radius + ring, radius + ring);
    }
    painter.setBrush(Palette::raised);
    painter.setPen(QPen(Palette::white12, 1));
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);

    const QFont font = systemFont(fontSize);
    QTextLayout layout(text(), font);
    layOut(layout, maxTextWidth);
    const qreal firstLine = layout.lineCount() > 0 ? layout.lineAt(0).height() : markSize;
    const QPointF mark(box.left() + padding + markSize / 2, box.top() + padding + firstLine / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(markColor(m_model.turn()));
    painter.drawEllipse(mark, markSize / 2, markSize / 2);

    painter.setPen(m_model.reply() ? Palette::text : Palette::textSecondary);
    layout.draw(&painter, QPointF(box.left() + padding + markSize + markGap, box.top() + padding));
}

} // namespace talvo
