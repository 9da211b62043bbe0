/*
 * Implements a framed input box, a wrapping layout, address chips and the tag field that combines
 * them. EmailTags puts its chips and one line field into a ModalField through a TagFlowLayout. A
 * user's edit does not change the chips directly: EmailTags computes the new list, emits it, and
 * rebuilds the chips when the owner hands a changed list back through setState(). The layout
 * stretches whichever item comes last, so rebuildChips() has to add the line field after the
 * chips.
 */
#include "ui/pages/workspace/fieldkit.h"

#include "core/sphere/sheetrules.h"
#include "ui/design/fonts.h"
#include "ui/design/palette.h"
#include "ui/design/plainlabel.h"
#include "ui/design/symbols.h"
#include "ui/design/wholepaste.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMultiHash>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace talvo {

namespace {

constexpr int fieldRadius = 12;
constexpr int chipHeight = 24;
constexpr int chipPadding = 8;
constexpr int chipGap = 4;
constexpr int xmarkSize = 9;
constexpr int tagGap = 6;
constexpr int flowPadding = 10;
constexpr int flowMinimumHeight = 76;
// Used twice: as the line field's own minimum width and as the limit on what an item adds to the
// flow's minimum width.
constexpr int fieldMinimumWidth = 160;

QFont chipFont() { return systemFont(13); }

// The focus in `field`, the caret after its text and nothing selected: what was typed stays
// as typed, whether or not the window is active yet.
void typeAtEnd(QLineEdit *field, Qt::FocusReason reason)
{
    field->setFocus(reason);
    // Comes after setFocus(), because a line edit can select its whole text on gaining the focus,
    // and the next key would then replace it.
    field->deselect();
    field->end(false);
}

} // namespace

// ---- ModalField ----

ModalField::ModalField(QWidget *parent)
    : QFrame(parent)
{
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(44);
    // The border follows the focus inside the box.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *before, QWidget *now) {
        // Both sides are checked, since the border has to dim when the focus leaves the box as
        // well as brighten when it enters. Either pointer may be null, for example when the focus
        // goes to another application.
        if ((before && isAncestorOf(before)) || (now && isAncestorOf(now)))
            update();
    });
}

// The children still give up the focus as QWidget deletes them, when this is no longer a
// ModalField.
ModalField::~ModalField() { disconnect(qApp, &QApplication::focusChanged, this, nullptr); }

void ModalField::setBad(bool bad)
{
    if (m_bad == bad)
        return;
    m_bad = bad;
    update();
}

QColor ModalField::borderColor() const
{
    // Bad content wins over hover and focus, so the box stays red while the user is correcting it.
    if (m_bad) {
        QColor red = Palette::errorText;
        red.setAlphaF(0.5);
        return red;
    }
    const QWidget *focus = QApplication::focusWidget();
    if (m_hovering || (focus && isAncestorOf(focus)))
        return Palette::white20;
    return Palette::white10;
}

void ModalField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 1 px pen is centred on its path. Moving the path in by half a pixel puts the stroke of a
    // 100 px wide box on its outermost pixel columns, 0 to 1 and 99 to 100. On the bare rectangle,
    // half the line would fall outside and be clipped.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(borderColor(), 1));
    painter.setBrush(Palette::white02);
    painter.drawRoundedRect(box, fieldRadius, fieldRadius);
}

void ModalField::mousePressEvent(QMouseEvent *event)
{
    // The whole box is its field: a press beside or below the line types there too.
    auto *field = findChild<QLineEdit *>();
    // Other buttons, and a box whose field is missing, hidden or disabled, get the normal frame
    // handling. findChild() searches nested children too and returns a single match, so a box is
    // expected to hold one line field.
    if (event->button() != Qt::LeftButton || !field || !field->isVisibleTo(this) || !field->isEnabled()) {
        QFrame::mousePressEvent(event);
        return;
    }
    typeAtEnd(field, Qt::MouseFocusReason);
    event->accept();
}

void ModalField::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QFrame::enterEvent(event);
}

void ModalField::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QFrame::leaveEvent(event);
}

// ---- TagFlowLayout ----

TagFlowLayout::TagFlowLayout(int spacing, QWidget *parent)
    : QLayout(parent)
    , m_gap(spacing)
{
}

// The layout owns its items but not the widgets in them; those belong to their parent widget.
TagFlowLayout::~TagFlowLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void TagFlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

QLayoutItem *TagFlowLayout::takeAt(int index)
{
    // The null past the end is what stops the takeAt(0) loops in the destructor and in
    // rebuildChips(). An item that is returned belongs to the caller.
    if (index < 0 || index >= m_items.size())
        return nullptr;
    invalidate();
    return m_items.takeAt(index);
}

QList<QSize> TagFlowLayout::itemSizes() const
{
    QList<QSize> sizes;
    sizes.reserve(m_items.size());
    // A size hint can be smaller than the widget's minimum, as with a field given a minimum width,
    // so the larger of the two counts in each direction.
    for (const QLayoutItem *item : m_items)
        sizes.append(item->sizeHint().expandedTo(item->minimumSize()));
    return sizes;
}

QSize TagFlowLayout::sizeHint() const { return minimumSize(); }

// A long address does not force the sheet wider: an item counts for at most fieldMinimumWidth.
// With side margins of 14 the minimum width is 160 + 14 + 14 = 188, and the height is the one the
// items need when wrapped at that width.
QSize TagFlowLayout::minimumSize() const
{
    const QMargins margins = contentsMargins();
    int widest = fieldMinimumWidth;
    for (const QSize &size : itemSizes())
        widest = std::max(widest, std::min(size.width(), fieldMinimumWidth));
    return {widest + margins.left() + margins.right(), heightForWidth(widest + margins.left() + margins.right())};
}

int TagFlowLayout::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    const int limit = width - margins.left() - margins.right();
    // Uses the same sizes, gap and inner width as setGeometry(), so the height promised here
    // matches the lines laid out there. A width of 300 with margins of 14 leaves 272 for the
    // items.
    return flowHeight(flowLines(itemSizes(), limit, m_gap)) + margins.top() + margins.bottom();
}

void TagFlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const QList<QSize> sizes = itemSizes();
    for (const FlowLine &line : flowLines(sizes, inner.width(), m_gap)) {
        for (const auto &[index, x] : line.items) {
            QSize size = sizes.at(index);
            // The last item grows to the right edge but never below its own width. Starting at x
            // 100 in a 272 px line, it becomes 172 wide if its hint is smaller.
            if (index == m_items.size() - 1)
                size.setWidth(std::max(size.width(), inner.width() - x));
            // Centres the item in its line: one 24 px high in a 30 px line starts 3 px down.
            const int top = inner.top() + line.y + (line.height - size.height()) / 2;
            m_items.at(index)->setGeometry(QRect(QPoint(inner.left() + x, top), size));
        }
    }
}

// ---- TagChip ----

TagChip::TagChip(QString address, QWidget *parent)
    : ControlButton(parent)
    , m_address(std::move(address))
{
    setAccessibleName(tr("Remove %1").arg(m_address));
    // Qt shows a tooltip that looks like HTML as rich text. Escaping keeps markup in a pasted
    // entry from being rendered.
    setToolTip(m_address.toHtmlEscaped());
    // The chip's own font is set so that sizeHint() and paintEvent() measure the text alike.
    setFont(chipFont());
    setCursor(Qt::PointingHandCursor);
}

QSize TagChip::sizeHint() const
{
    const int text = fontMetrics().horizontalAdvance(m_address);
    // For an address 100 px wide this is 8 + 100 + 1 + 4 + 9 + 8 = 130. The extra pixel gives
    // paintEvent() a text box of 101, so an address at its full size is not elided.
    return {chipPadding + text + 1 + chipGap + xmarkSize + chipPadding, chipHeight};
}

void TagChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = isEmail(m_address) ? Palette::blue : Palette::errorText;
    QColor fill = ink;
    fill.setAlphaF(0.14);
    const QRectF box = QRectF(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 6, 6);
    painter.setPen(ink);
    painter.setFont(font());
    const QRectF textBox = box.adjusted(chipPadding, 0, -(chipPadding + chipGap + xmarkSize), 0);
    // Elides only when the chip got less width than its hint asked for.
    const bool fits = fontMetrics().horizontalAdvance(m_address) <= textBox.width();
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     fits ? m_address : fontMetrics().elidedText(m_address, Qt::ElideRight, int(textBox.width())));
    // In a chip 130 px wide the text box runs from 8 to 109, and the mark from 113 to 122 after
    // the 4 px gap.
    const QRectF mark(box.right() - chipPadding - xmarkSize, box.center().y() - xmarkSize / 2.0, xmarkSize, xmarkSize);
    paintSymbol(painter, mark, QStringLiteral("xmark"), ink);
    paintFocusRing(painter, box, 6);
}

void TagChip::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        // Going through click() emits the same clicked() signal as the mouse, so removal has one
        // path.
        click();
        return;
    }
    ControlButton::keyPressEvent(event);
}

// ---- EmailTags ----

EmailTags::EmailTags(QWidget *parent)
    : QWidget(parent)
    , m_frame(new ModalField(this))
    , m_flow(new TagFlowLayout(tagGap, m_frame))
    , m_field(new QLineEdit(m_frame))
    , m_bad(makePlainLabel({}, systemFont(12), Palette::errorText, this))
    , m_note(makePlainLabel({}, systemFont(12), Palette::errorText, this))
{
    m_flow->setContentsMargins(14, flowPadding, 14, flowPadding);
    m_frame->setMinimumHeight(flowMinimumHeight);
    m_field->setFrame(false);
    m_field->setMinimumWidth(fieldMinimumWidth);
    m_field->setFont(systemFont(14));
    m_field->setAccessibleName(tr("Invite people"));
    m_field->setPlaceholderText(tr("Add emails, or paste a list"));
    // As high as a chip, so the line keeps its height when the first address is added beside the
    // field.
    m_field->setFixedHeight(chipHeight);
    QPalette colours = m_field->palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, Palette::text);
    colours.setColor(QPalette::PlaceholderText, Palette::textTertiary);
    m_field->setPalette(colours);
    keepWholePastes(m_field);
    // The filter sees Return and Backspace before the line field does.
    m_field->installEventFilter(this);
    m_flow->addWidget(m_field);
    m_bad->setWordWrap(true);
    m_note->setWordWrap(true);
    m_bad->hide();
    m_note->hide();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(m_frame);
    column->addWidget(m_bad);
    column->addWidget(m_note);

    // setText() in setState() does not emit textEdited, so a draft handed in by the owner is not
    // reported back as an edit.
    connect(m_field, &QLineEdit::textEdited, this, &EmailTags::draftEdited);
}

void EmailTags::setState(const QStringList &emails, const QString &draft)
{
    // The draft is compared separately and before the list, because it can change while the
    // addresses stay the same. Equal text is left alone to keep the caret where it is.
    if (m_field->text() != draft)
        m_field->setText(draft);
    if (emails == m_emails)
        return;
    m_emails = emails;
    m_field->setPlaceholderText(emails.isEmpty() ? tr("Add emails, or paste a list") : QString());
    rebuildChips();
    updateNotes();
}

void EmailTags::setNote(const QString &note)
{
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
}

void EmailTags::rebuildChips()
{
    // A chip is kept while its address stays: a paste adds chips beside the ones there. An
    // address may stand twice, each with its chip.
    QMultiHash<QString, TagChip *> old;
    old.reserve(m_chips.size());
    for (TagChip *chip : std::as_const(m_chips))
        old.insert(chip->address(), chip);
    // Deletes the layout items only. The chips and the field live on as children of the frame and
    // are added again below.
    while (QLayoutItem *item = m_flow->takeAt(0))
        delete item;
    QList<TagChip *> chips;
    chips.reserve(m_emails.size());
    QWidget *previous = nullptr;
    for (const QString &address : std::as_const(m_emails)) {
        // take() removes one chip for the address, or returns null if none is left. Going from a,
        // b, b to b, c reuses one b and makes c; a and the other b remain in `old` and are removed
        // at the end.
        TagChip *chip = old.take(address);
        const bool made = !chip;
        if (made) {
            chip = new TagChip(address, m_frame);
            connect(chip, &TagChip::clicked, this, [this, address] {
                // Typing goes on in the field, also when the sheet keeps the tag a moment longer.
                typeAtEnd(m_field, Qt::OtherFocusReason);
                Q_EMIT emailsEdited(removeTag(m_emails, address));
            });
        }
        // The item of a hidden widget reports no size, so a new chip is shown right after it joins
        // the flow.
        m_flow->addWidget(chip);
        if (made)
            chip->show();
        // Set only where it changes: each setting walks the focus chain.
        if (previous && previous->nextInFocusChain() != chip)
            setTabOrder(previous, chip);
        previous = chip;
        chips.append(chip);
    }
    m_chips = std::move(chips);
    m_flow->addWidget(m_field);
    if (previous && previous->nextInFocusChain() != m_field)
        setTabOrder(previous, m_field);
    // A removed chip may be the one whose click removed it: it goes once that click is over,
    // out of the field (and its focus chain) at once. The focus it held goes to the field
    // first, so that hiding it hands the focus nowhere else. Its window's focus widget tells,
    // active or not: hasFocus() is false in a window that is not active yet.
    const QWidget *focused = window()->focusWidget();
    const bool focusLost =
        std::any_of(old.cbegin(), old.cend(), [focused](const TagChip *chip) { return chip == focused; });
    if (focusLost)
        typeAtEnd(m_field, Qt::OtherFocusReason);
    for (TagChip *chip : std::as_const(old)) {
        chip->hide();
        chip->setParent(nullptr);
        // Without a parent nothing else would free the chip. Deleting it directly could destroy it
        // while its own clicked() signal is still running.
        chip->deleteLater();
    }
    // Chips may have added or removed a line, so the surrounding layouts are told to ask for the
    // height again.
    updateGeometry();
}

void EmailTags::updateNotes()
{
    // Bad entries stay in the list as red chips and are named together under the field: x and y
    // give "Not an email: x, y".
    const QStringList bad = badTags(m_emails);
    m_frame->setBad(!bad.isEmpty());
    m_bad->setText(bad.isEmpty() ? QString() : tr("Not an email: %1").arg(bad.join(QStringLiteral(", "))));
    m_bad->setVisible(!bad.isEmpty());
}

bool EmailTags::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Accepted either way, so that the sheet's default button does not fire as well.
            const QString draft = m_field->text();
            // A draft of spaces and tabs counts as empty, so Return submits the sheet. Any other
            // draft becomes tags first, and a second Return submits. The blanks are removed from a
            // copy, and commitDraft() gets the text as typed.
            if (QString(draft).remove(QLatin1Char(' ')).remove(QLatin1Char('\t')).isEmpty()) {
                Q_EMIT submitted();
            } else {
                Q_EMIT emailsEdited(commitDraft(m_emails, draft));
                // The field is not cleared here; it empties when the owner passes the empty draft
                // back through setState().
                Q_EMIT draftEdited(QString());
            }
            event->accept();
            return true;
        }
        // Only in an empty field does Backspace take the last tag, turning three addresses into
        // the first two. With text present, the key goes on to the line field.
        if (key->key() == Qt::Key_Backspace && m_field->text().isEmpty() && !m_emails.isEmpty()) {
            Q_EMIT emailsEdited(m_emails.mid(0, m_emails.size() - 1));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace talvo
