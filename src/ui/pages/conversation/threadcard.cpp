/*
 * Shows one thread item as a rounded card with wrapped lines for its kind, its title and, once
 * there is one, its answer. setItem() stores the item first and then fills the labels from kind(),
 * title() and answer(), which read it by the type its content holds. The outline of a waiting item
 * and the focus ring are painted from m_item and the focus state, and the height follows from the
 * layout at a given width.
 */
#include "ui/pages/conversation/threadcard.h"

#include "core/records/coding/enumnames.h"
#include "core/records/conversation/chatruns.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace talvo {

namespace {

QLabel *line(const QFont &font, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
    return label;
}

} // namespace

ThreadCard::ThreadCard(const ThreadItem &item, QWidget *parent)
    : QWidget(parent)
    , m_kind(line(fontFor(FontRole::label), Palette::textTertiary, this))
    , m_title(line(fontFor(FontRole::title), Palette::text, this))
    , m_text(line(fontFor(FontRole::body), Palette::textSecondary, this))
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(Metrics::cardInset, 14, Metrics::cardInset, 14);
    column->setSpacing(Metrics::tightGap);
    column->addWidget(m_kind);
    column->addWidget(m_title);
    column->addWidget(m_text);
    setItem(item);
}

void ThreadCard::setItem(const ThreadItem &item)
{
    m_item = item;
    m_kind->setText(kind());
    m_title->setText(title());
    const QString said = answer();
    m_text->setText(said);
    // Hidden while empty, so the layout gives an unanswered card neither a line nor a gap for it.
    m_text->setVisible(!said.isEmpty());
    setAccessibleName(kind() + QStringLiteral(", ") + title());
    // New text can wrap to a different number of lines, so the parent layout has to ask for the
    // height again.
    updateGeometry();
}

QString ThreadCard::kind() const
{
    if (const auto *decision = std::get_if<InboxItem>(&m_item.content))
        return ChatRuns::promptTitle(QString(rawValue(decision->kind)), false);
    if (std::holds_alternative<PermissionRecord>(m_item.content))
        return tr("Permission");
    if (const auto *notice = std::get_if<WatchNotice>(&m_item.content))
        return notice->source.isEmpty() ? tr("Notice") : notice->source;
    return {};
}

// Each kind falls back when its title is empty: a decision or notice to its text, a permission to
// its tool, or to nothing if it has no tool.
QString ThreadCard::title() const
{
    if (const auto *decision = std::get_if<InboxItem>(&m_item.content))
        return decision->title.isEmpty() ? decision->text : decision->title;
    if (const auto *record = std::get_if<PermissionRecord>(&m_item.content))
        return record->permission.title.isEmpty() ? record->permission.tool.value_or(QString())
                                                  : record->permission.title;
    if (const auto *notice = std::get_if<WatchNotice>(&m_item.content))
        return notice->title.isEmpty() ? notice->text : notice->title;
    return {};
}

// Empty until the item is done; an item done without a recorded answer reads "Answered". A notice
// has no branch here, so its card stays at two labels.
QString ThreadCard::answer() const
{
    if (const auto *decision = std::get_if<InboxItem>(&m_item.content); decision && decision->done)
        return decision->answer.value_or(tr("Answered"));
    if (const auto *record = std::get_if<PermissionRecord>(&m_item.content); record && record->done)
        return record->answer.value_or(tr("Answered"));
    return {};
}

int ThreadCard::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

QSize ThreadCard::sizeHint() const
{
    return {Metrics::sessionColumnWidth, heightForWidth(Metrics::sessionColumnWidth)};
}

void ThreadCard::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void ThreadCard::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void ThreadCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A stroke is centred on its path, so half of it falls outside; the one-pixel inset keeps pens
    // up to two pixels wide within the widget.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(box, 18, 18);
    painter.fillPath(shape, Palette::card);
    if (m_item.waiting) {
        painter.setPen(QPen(Palette::orange, 1));
        painter.drawPath(shape);
    }
    // Drawn after the orange outline, on the same path, so the ring lies on top when a waiting
    // card has the focus.
    if (hasFocus()) {
        painter.setPen(QPen(Palette::focusRing, Metrics::focusRingWidth));
        painter.drawPath(shape);
    }
}

} // namespace talvo
