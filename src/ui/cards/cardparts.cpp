/*
 * Supplies the shared parts of the answer cards and the per-key store of their view state. The
 * store announces a key through changed after its state is updated, so a listener that reads the
 * state back sees the new one; pruning is silent. The frame stacks the caller's content above a
 * failure label that starts hidden. The receipt is a checkable button: clicks and Return end in
 * toggled, which updates the spoken state and repaints, while the chevron's angle is set
 * separately through setTurn.
 */
#include "ui/cards/cardparts.h"

#include "core/feed/feedstore.h"
#include "ui/design/actionrunner.h"
#include "ui/design/fadetruncated.h"
#include "ui/design/fonts.h"
#include "ui/design/lineinview.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/plainlabel.h"
#include "ui/design/symbols.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QVBoxLayout>

namespace talvo {

namespace {

constexpr int receiptHeight = 20;
constexpr int receiptText = 13;
constexpr int receiptCheck = 11;
constexpr int receiptChevron = 9;
constexpr int receiptGap = 6;

} // namespace

CardStates::CardStates(QObject *parent)
    : QObject(parent)
{
}

void CardStates::set(const QString &key, const CardState &state)
{
    const auto held = m_states.constFind(key);
    // An unknown key counts as holding a default CardState, so storing a default for it adds
    // nothing and emits nothing. Once a key has an entry, going from busy back to default is a
    // real change: it is stored and announced.
    if (held != m_states.constEnd() ? *held == state : state == CardState())
        return;
    m_states.insert(key, state);
    Q_EMIT changed(key);
}

// Emits no changed for what it drops. An absent card kept for being busy goes on a later call,
// once busy is false and its key is still not listed.
void CardStates::keepOnly(const QSet<QString> &keys)
{
    // A card whose answer is on its way keeps its state: it may come back when the answer lands.
    m_states.removeIf([&](const auto &entry) { return !keys.contains(entry.key()) && !entry.value().busy; });
}

void CardStates::followRunner(const FeedStore &store)
{
    // Acts only when the runner's state changes to or within a live connection; calling
    // followRunner clears nothing by itself. Other failure sentences stay, since only entries
    // marked problemOffline are touched. The store is captured by reference, which holds because
    // it is also the sender: its destruction ends the connection.
    connect(&store, &FeedStore::runnerChanged, this, [this, &store] {
        if (!store.state().runner.connection.isLive())
            return;
        for (auto it = m_states.begin(); it != m_states.end(); ++it) {
            if (!it->problemOffline)
                continue;
            it->problem.reset();
            it->problemOffline = false;
            Q_EMIT changed(it.key());
        }
    });
}

InlineCardFrame::InlineCardFrame(QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(Metrics::cardInset, Metrics::cardInset, Metrics::cardInset, Metrics::cardInset);
    outer->setSpacing(0);
    // Content gets a column of its own inside the outer one, so whatever a card adds later still
    // lands above the failure label.
    m_column = new QVBoxLayout;
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    outer->addLayout(m_column);
    m_problem = makePlainLabel(QString(), fontFor(FontRole::caption), Palette::errorText, this);
    m_problem->setWordWrap(true);
    // The gap is part of the label, not spacing in the layout, so it vanishes together with the
    // hidden label.
    m_problem->setContentsMargins(0, problemGap, 0, 0);
    m_problem->hide();
    scrollsIntoViewWhenShown(*m_problem);
    outer->addWidget(m_problem);
}

void InlineCardFrame::setProblem(const std::optional<QString> &problem) { showProblem(*m_problem, problem); }

void InlineCardFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(path, Palette::card);
}

CardHead::CardHead(const QString &title, QWidget *parent)
    : QWidget(parent)
{
    m_title = makePlainLabel(title, fontFor(FontRole::title), Palette::text, this);
    m_title->setAccessibleName(title);
    m_title->setProperty("heading", true);
    build(m_title);
}

CardHead::CardHead(QWidget *head, QWidget *parent)
    : QWidget(parent)
{
    build(head);
}

// Shared by both constructors. A null head is allowed and leaves only the hairline; otherwise the
// layout makes this widget the head's parent.
void CardHead::build(QWidget *head)
{
    m_head = head;
    auto *column = new QVBoxLayout(this);
    // The hairline has a row's gap on either side.
    column->setContentsMargins(0, 0, 0, Metrics::rowGap);
    column->setSpacing(Metrics::rowGap);
    if (head)
        column->addWidget(head);
    m_line = new QWidget(this);
    m_line->setFixedHeight(1);
    // A plain child widget does not paint its palette's Window colour unless this is on; without
    // it the line would be invisible.
    m_line->setAutoFillBackground(true);
    QPalette colours = m_line->palette();
    colours.setColor(QPalette::Window, Palette::white05);
    m_line->setPalette(colours);
    column->addWidget(m_line);
}

Receipt::Receipt(const QString &line, QWidget *parent)
    : ControlButton(parent)
    , m_line(line)
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleDescription(tr("Collapsed"));
    // toggled reports changes only, so the initial folded state has to be set by hand here.
    setExpanded(false);
    connect(this, &QAbstractButton::toggled, this, [this](bool open) {
        setExpanded(open);
        setAccessibleDescription(open ? tr("Expanded") : tr("Collapsed"));
        update();
    });
}

void Receipt::setLine(const QString &line)
{
    if (m_line == line)
        return;
    // Assigned before spokenNameChanged(), because spokenName() returns m_line.
    m_line = line;
    spokenNameChanged();
    updateGeometry();
    update();
}

QSize Receipt::sizeHint() const { return {200, receiptHeight}; }

int Receipt::heightForWidth(int) const { return receiptHeight; }

void Receipt::setTurn(qreal degrees)
{
    if (m_turn == degrees)
        return;
    m_turn = degrees;
    update();
}

void Receipt::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    // The whole line in the faint grey, under the pointer too.
    const QColor colour = Palette::textTertiary;
    const qreal middle = box.center().y();
    paintSymbol(painter, QRectF(box.left(), middle - receiptCheck / 2.0, receiptCheck, receiptCheck),
                QStringLiteral("checkmark"), colour);
    // A line longer than the room fades out at its end, never an ellipsis.
    const QRect words = box.adjusted(receiptCheck + receiptGap, 0, -(receiptChevron + receiptGap), 0).toAlignedRect();
    // At 200 by 20 the box spans x 1 to 199, the check takes 1 to 12, the words 18 to 184 and the
    // unturned chevron 190 to 199. The text rectangle runs 10000 pixels further so that the line
    // is laid out whole and the fade does the cutting.
    paintEdgeFaded(painter, words, [&](QPainter &layer) {
        layer.setFont(systemFont(receiptText));
        layer.setPen(colour);
        layer.drawText(QRectF(words).adjusted(0, 0, 10000, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                       m_line);
    });
    painter.save();
    // Rotation is about the origin, so the origin moves to the chevron's centre and the symbol is
    // drawn around it. The restore keeps the focus ring unturned.
    painter.translate(box.right() - receiptChevron / 2.0, middle);
    painter.rotate(m_turn);
    paintSymbol(painter, QRectF(-receiptChevron / 2.0, -receiptChevron / 2.0, receiptChevron, receiptChevron),
                QStringLiteral("chevron.down"), colour);
    painter.restore();
    paintFocusRing(painter, box, Metrics::focusRadius);
}

void Receipt::keyPressEvent(QKeyEvent *event)
{
    // A held key must not flap the card open and shut, so repeats go to the base class. toggle()
    // emits toggled but not clicked.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        toggle();
        event->accept();
        return;
    }
    ControlButton::keyPressEvent(event);
}

} // namespace talvo
