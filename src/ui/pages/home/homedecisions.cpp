#include "ui/pages/home/homedecisions.h"

#include "core/app/pinwatch.h"
#include "core/models/threadbuilder.h"
#include "core/platform/reducemotion.h"
#include "core/records/jobrules.h"
#include "ui/design/agentmark.h"
#include "ui/design/animationclock.h"
#include "ui/design/askcard.h"
#include "ui/design/cappedscroll.h"
#include "ui/design/controlbutton.h"
#include "ui/design/fadetruncated.h"
#include "ui/design/focusinview.h"
#include "ui/design/fonts.h"
#include "ui/design/iconbutton.h"
#include "ui/design/motion.h"
#include "ui/design/palette.h"
#include "ui/design/plainlabel.h"
#include "ui/design/spokensentences.h"
#include "ui/design/symbols.h"
#include "ui/design/talvomark.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include <cmath>

namespace talvo {

namespace {

constexpr int decisionHeaderGap = 10;
constexpr int pagerGap = 2;
constexpr int pagerButton = 24;
constexpr int counterWidth = 28;
constexpr int decisionMarkWidth = 16;
constexpr int deckTop = 16; // the gap above the deck in the home column, taken only with a card
constexpr qreal backRadius = 18;

QString keyTitle(const QString &owner)
{
    QString name = owner;
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return HomeDecisions::tr("%1\u2019s Talvo has a new key").arg(name);
}

// "Open task" and a small chevron, in the faint colour: a link to the card's task.
class OpenTaskLink : public ControlButton
{
public:
    explicit OpenTaskLink(QWidget *parent = nullptr)
        : ControlButton(parent)
    {
        setText(HomeDecisions::tr("Open task"));
        setFont(systemFont(13));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const int words = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text())));
        return {words + pagerGap + chevron + 4, 20};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor colour = underMouse() ? Palette::textSecondary : Palette::textTertiary;
        painter.setFont(font());
        painter.setPen(colour);
        const QRectF box = QRectF(rect()).adjusted(2, 0, -2, 0);
        painter.drawText(box, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
        paintSymbol(painter, QRectF(box.right() - chevron, (height() - chevron) / 2.0, chevron, chevron),
                    QStringLiteral("chevron.right"), colour);
        paintFocusRing(painter, QRectF(rect()), 4);
    }

private:
    static constexpr int chevron = 9;
};

// The mixed fill of a back card: the card colour `fraction` of the way to the window's.
QColor backFill(qreal fraction)
{
    const auto mix = [fraction](int from, int to) { return int(std::lround(from + (to - from) * fraction)); };
    return QColor(mix(Palette::card.red(), Palette::window.red()), mix(Palette::card.green(), Palette::window.green()),
                  mix(Palette::card.blue(), Palette::window.blue()));
}

} // namespace

// Over the deck while a card changes: the leaving card and the coming one as pictures, each
// with its transition (a plain fade with reduce motion), while the live card waits unseen.
class DeckMotion : public QWidget
{
public:
    explicit DeckMotion(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

    QPixmap leaving;
    QPixmap entering;
    QRectF from;
    QRectF to;
    HomeStack::Transition out;
    bool plain = false;
    qreal progress = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        draw(painter, leaving, from, plain ? HomeStack::Transition() : out, progress, 1 - progress);
        draw(painter, entering, to, plain ? HomeStack::Transition() : HomeStack::insertion(), 1 - progress, progress);
    }

private:
    // `picture` at `frame`, `amount` of the way to `transition`, at `opacity`.
    static void draw(QPainter &painter, const QPixmap &picture, const QRectF &frame,
                     const HomeStack::Transition &transition, qreal amount, qreal opacity)
    {
        if (picture.isNull())
            return;
        const QPointF anchor = transition.anchor == HomeStack::Transition::Anchor::bottom
            ? QPointF(frame.center().x(), frame.bottom())
            : frame.center();
        const qreal scale = 1 + (transition.scale - 1) * amount;
        painter.save();
        painter.setOpacity(std::clamp(opacity, 0.0, 1.0));
        painter.translate(anchor + QPointF(transition.dx, transition.dy) * amount);
        painter.scale(scale, scale);
        painter.translate(-anchor);
        painter.drawPixmap(frame, picture, QRectF(picture.rect()));
        painter.restore();
    }
};

HomeDecisions::HomeDecisions(FeedView feed, Parts parts, QWidget *parent)
    : QWidget(parent)
    , m_feed(std::move(feed))
    , m_parts(std::move(parts))
    , m_now(m_feed.now())
{
    setAccessibleName(tr("Needs you"));
    m_states.followRunner(m_feed.store());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_scroll = new CappedScroll(new QWidget, leastRoom);
    column->addWidget(m_scroll);
    m_space = new QWidget;
    m_space->setFixedHeight(0);
    column->addWidget(m_space);
    m_motion = new DeckMotion(this);
    m_moving.setStartValue(0.0);
    m_moving.setEndValue(1.0);
    connect(&m_moving, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_motion->progress = value.toReal();
        m_motion->update();
    });
    connect(&m_moving, &QVariantAnimation::finished, this, &HomeDecisions::settle);

    // Its arrows are the deck's: passed on, not scrolled sideways.
    m_scroll->installEventFilter(this);

    m_exitReset.setSingleShot(true);
    m_exitReset.setInterval(exitMs);
    connect(&m_exitReset, &QTimer::timeout, this, [this] { m_exit = HomeStack::Exit::lift; });
    // What was answered is read once, as the keys come to the next card: once they leave it,
    // the card reads as itself (a change a screen reader does not speak off the focus).
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        const auto *answer = qobject_cast<AnswerCard *>(m_front.data());
        if (m_confirmation && !(answer && now && now == answer->askCard())) {
            m_confirmation.reset();
            nameFront();
        }
    });

    const FeedStore &store = m_feed.store();
    connect(&store, &FeedStore::inboxChanged, this, &HomeDecisions::rebuild);
    connect(&store, &FeedStore::permissionsChanged, this, &HomeDecisions::rebuild);
    connect(&store, &FeedStore::jobsChanged, this, &HomeDecisions::schedule);
    if (m_parts.pins)
        connect(m_parts.pins, &PinWatch::pinsChanged, this, &HomeDecisions::rebuild);
    setRoom(m_room);
    rebuild();
}

HomeDecisions::~HomeDecisions()
{
    if (m_parts.pins)
        m_parts.pins->stop();
}

void HomeDecisions::setRoom(int room)
{
    m_room = room;
    m_scroll->setCap(std::max(room, leastRoom));
}

void HomeDecisions::tick(const QDateTime &now)
{
    m_now = now;
    rebuild();
    Q_EMIT ticked(now);
}

void HomeDecisions::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    AnimationClock::shared().subscribe(this, AnimationClock::Rate::halfMinute, [this] { tick(m_feed.now()); });
    // The arrows are taken before the focused control sees them: a button would move the focus.
    qApp->installEventFilter(this);
    if (m_parts.pins)
        m_parts.pins->start();
    tick(m_feed.now());
}

void HomeDecisions::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    AnimationClock::shared().unsubscribe(this, AnimationClock::Rate::halfMinute);
    qApp->removeEventFilter(this);
    if (m_parts.pins)
        m_parts.pins->stop();
}

void HomeDecisions::schedule()
{
    // A job's title or agent shows only in the header: one rebuild per turn of the event loop.
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        rebuild();
    });
}

void HomeDecisions::rebuild()
{
    static const QList<SpherePin> none;
    m_cards = HomeDeck::cards(m_feed.state(), m_parts.pins ? m_parts.pins->pins() : none, m_keysLater, m_now);
    const bool any = !m_cards.isEmpty();
    m_scroll->setVisible(any);
    m_space->setVisible(any);
    layout()->setContentsMargins(0, any ? deckTop : 0, 0, 0);
    if (!any) {
        if (m_front) {
            if (QWidget *old = m_scroll->takeWidget()) {
                old->hide();
                old->deleteLater();
            }
            m_scroll->setWidget(new QWidget);
        }
        m_front = nullptr;
        m_frontCard.reset();
        m_confirmation.reset();
        m_frontID.clear();
        m_index = 0;
        m_states.keepOnly({});
        updateGeometry();
        update();
        return;
    }
    const QList<QString> ids = HomeDeck::ids(m_cards);
    m_index = HomeStack::index(m_at, ids);
    m_at = HomeStack::Place{ids.at(m_index), m_index};
    showFront(m_cards.at(m_index));
    m_space->setFixedHeight(HomeDeck::deckSpace(m_cards.size()));
    m_states.keepOnly(QSet<QString>(ids.cbegin(), ids.cend()));
    updateGeometry();
    update();
}

const Job *HomeDecisions::jobOf(const HomeDeck::Card &card) const
{
    const QString id = card.job();
    const std::optional<qsizetype> at = id.isEmpty() ? std::nullopt : m_feed.store().rowOf(id);
    return at ? &m_feed.store().jobs().at(*at) : nullptr;
}

QString HomeDecisions::cardTitle(const HomeDeck::Card &card) const
{
    if (const Job *job = jobOf(card))
        return displayTitle(*job);
    if (const auto *entry = std::get_if<IslandInbox::Entry>(&card.source))
        return entry->item.title;
    if (const auto *record = std::get_if<PermissionRecord>(&card.source))
        return record->permission.title;
    return keyTitle(std::get<SpherePin>(card.source).owner);
}

std::optional<QString> HomeDecisions::receiptOf(const HomeDeck::Card &card) const
{
    const FeedState &state = m_feed.state();
    if (const auto *entry = std::get_if<IslandInbox::Entry>(&card.source)) {
        for (const QList<InboxItem> *items : {&state.inbox.items, &state.inbox.history}) {
            for (const InboxItem &item : *items) {
                if (item.id == entry->item.id && !item.isOpen())
                    return item.receiptText(m_states.state(ThreadBuilder::decisionKey(item.id)).permissionSnapshot);
            }
        }
    } else if (const auto *record = std::get_if<PermissionRecord>(&card.source)) {
        for (const PermissionRecord &held : state.permissions.history) {
            if (held.id() == record->id())
                return held.receiptText();
        }
    }
    return std::nullopt;
}

void HomeDecisions::nameFront()
{
    if (m_index >= m_cards.size())
        return;
    const QString head = spokenHead(m_cards.at(m_index));
    m_scroll->setAccessibleName(head);
    if (auto *answer = qobject_cast<AnswerCard *>(m_front.data()))
        answer->setHeadSpoken(m_confirmation ? spokenSentences({*m_confirmation, head}) : head);
}

QString HomeDecisions::spokenHead(const HomeDeck::Card &card) const
{
    return tr("%1, %2 of %3", "a card's title, then its place in the deck")
        .arg(cardTitle(card))
        .arg(m_index + 1)
        .arg(m_cards.size());
}

QWidget *HomeDecisions::makeHeader(const HomeDeck::Card &card)
{
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(decisionHeaderGap);

    const QString jobID = card.job();
    const Job *job = jobOf(card);
    QWidget *mark = nullptr;
    if (job) {
        mark = new AgentMark(job->agent);
        mark->setFont(systemFont(13, QFont::DemiBold));
        QPalette colours = mark->palette();
        colours.setColor(QPalette::WindowText, Palette::textTertiary);
        mark->setPalette(colours);
        mark->setFixedWidth(decisionMarkWidth);
    } else {
        mark = new TalvoMark(decisionMarkWidth);
    }
    row->addWidget(mark, 0, Qt::AlignVCenter);

    const QString title = cardTitle(card);
    auto *heading = new FadeTruncated(title);
    heading->setFont(systemFont(15, QFont::DemiBold));
    heading->setColor(Palette::text);
    heading->setAccessibleName(title);
    row->addWidget(heading, 1);

    auto *pager = new QHBoxLayout;
    pager->setContentsMargins(0, 0, 0, 0);
    pager->setSpacing(pagerGap);
    const bool many = m_cards.size() > 1;
    if (many) {
        m_previous = new IconButton(QStringLiteral("chevron.left"), false, false, pagerButton, [this] { step(-1); });
        m_previous->setName(tr("Previous"));
        m_previous->setToolTip(tr("Previous (\u2190)"));
        pager->addWidget(m_previous);
    } else {
        m_previous = nullptr;
    }
    m_counter = makePlainLabel(QString(), systemFont(12), Palette::textSecondary);
    m_counter->setMinimumWidth(counterWidth);
    m_counter->setAlignment(Qt::AlignCenter);
    pager->addWidget(m_counter);
    if (many) {
        m_next = new IconButton(QStringLiteral("chevron.right"), false, false, pagerButton, [this] { step(+1); });
        m_next->setName(tr("Next"));
        m_next->setToolTip(tr("Next (\u2192)"));
        pager->addWidget(m_next);
    } else {
        m_next = nullptr;
    }
    row->addLayout(pager);

    if (!jobID.isEmpty()) {
        auto *link = new OpenTaskLink;
        link->setAccessibleName(tr("Open task: %1", "the deck's link, then the task it opens").arg(title));
        connect(link, &QAbstractButton::clicked, this, [this, jobID] {
            if (m_parts.open)
                m_parts.open(jobID);
        });
        row->addWidget(link, 0, Qt::AlignVCenter);
        m_openTask = link;
    } else {
        m_openTask = nullptr;
    }
    return header;
}

void HomeDecisions::showFront(const HomeDeck::Card &card)
{
    const QString id = card.id();
    const bool many = m_cards.size() > 1;
    const bool samePager = m_front && (m_previous != nullptr) == many;
    const QString title = cardTitle(card);
    if (id == m_frontID && samePager && title == m_frontTitle) {
        // The same card: its record may have moved on, the counter surely did.
        if (auto *decision = qobject_cast<InlineDecision *>(m_front.data())) {
            decision->setItem(std::get<IslandInbox::Entry>(card.source).item);
            decision->refresh();
        } else if (auto *permission = qobject_cast<InlinePermission *>(m_front.data())) {
            permission->setRecord(std::get<PermissionRecord>(card.source));
            permission->refresh();
        }
    } else {
        // A card still coming in is taken as it stands.
        settle();
        // The card answered from the keys goes: its successor takes them, ring and all, and
        // reads first what was answered, as the receipt the card would have folded to.
        const bool keys = ControlButton::keysWithin(m_front);
        const std::optional<QString> answered = keys && m_frontCard ? receiptOf(*m_frontCard) : std::nullopt;
        QPixmap leaving;
        const QRect from = m_scroll->geometry();
        if (m_front && isVisible() && !m_frontID.isEmpty())
            leaving = m_scroll->grab();
        QWidget *header = makeHeader(card);
        QWidget *body = nullptr;
        if (const auto *entry = std::get_if<IslandInbox::Entry>(&card.source)) {
            auto *decision = new InlineDecision(entry->item, m_feed, m_parts.cards, bool(m_parts.tell), &m_states);
            decision->setKeyboardEnabled(true);
            decision->setHead(header, spokenHead(card));
            connect(decision, &AnswerCard::openJob, this, [this](const QString &job) {
                if (m_parts.open)
                    m_parts.open(job);
            });
            connect(decision, &AnswerCard::tell, this, [this, entry = *entry] {
                if (m_parts.tell)
                    m_parts.tell(entry);
            });
            connect(decision, &AnswerCard::shapeChanged, m_scroll, &QWidget::updateGeometry);
            body = decision;
        } else if (const auto *record = std::get_if<PermissionRecord>(&card.source)) {
            auto *permission = new InlinePermission(*record, m_feed, m_parts.cards, false, &m_states);
            permission->setKeyboardEnabled(true);
            permission->setHead(header, spokenHead(card));
            connect(permission, &AnswerCard::shapeChanged, m_scroll, &QWidget::updateGeometry);
            body = permission;
        } else {
            const QString owner = std::get<SpherePin>(card.source).owner;
            auto later = [this, owner] {
                m_keysLater.insert(owner, m_feed.now().addSecs(laterSeconds));
                rebuild();
            };
            auto done = [this, owner] {
                if (m_parts.pins)
                    m_parts.pins->drop(owner);
            };
            if (m_parts.keyCard) {
                body = m_parts.keyCard(std::get<SpherePin>(card.source), header, std::move(later), std::move(done));
            } else {
                auto *frame = new InlineCardFrame;
                frame->column()->addWidget(new CardHead(header));
                body = frame;
            }
        }
        body->setObjectName(id);
        // The new card takes the keys before the old one goes, in one move: hidden first, the
        // old card would send them to the window's next stop on the way, and a screen reader
        // reads every stop they pass.
        body->setParent(m_scroll->viewport());
        body->show();
        m_front = body;
        m_frontCard = card;
        m_frontID = id;
        m_frontTitle = title;
        m_confirmation = answered;
        nameFront();
        if (keys)
            giveFrontTheKeys();
        if (QWidget *old = m_scroll->takeWidget()) {
            // A pill's click may have brought us here: the old card goes once its call returns.
            old->hide();
            old->deleteLater();
        }
        m_scroll->setWidget(body);
        // A card comes in at its top, the header and the pager in view, wherever the last one
        // was scrolled to.
        m_scroll->verticalScrollBar()->setValue(0);
        if (!leaving.isNull())
            animate(leaving, from);
    }
    if (m_counter) {
        m_counter->setText(tr("%1/%2").arg(m_index + 1).arg(m_cards.size()));
        m_counter->setAccessibleName(tr("%1 of %2").arg(m_index + 1).arg(m_cards.size()));
    }
    // The card's place is read with it: a change while it holds the keys is a change of the
    // focus's name, which a screen reader speaks; the counter beside it would be silent.
    nameFront();
    m_scroll->updateGeometry();
}

void HomeDecisions::settle()
{
    m_moving.stop();
    m_motion->hide();
    m_motion->leaving = QPixmap();
    m_motion->entering = QPixmap();
    m_scroll->setGraphicsEffect(nullptr);
}

void HomeDecisions::animate(const QPixmap &leaving, const QRect &from)
{
    m_moving.stop();
    layout()->activate();
    m_motion->leaving = leaving;
    m_motion->from = from;
    m_motion->to = m_scroll->geometry();
    m_motion->entering = m_scroll->grab();
    m_motion->out = HomeStack::removal(m_exit);
    m_motion->plain = ReduceMotion::shared().isOn();
    m_motion->progress = 0;
    m_motion->setGeometry(rect());
    m_motion->raise();
    m_motion->show();
    auto *hidden = new QGraphicsOpacityEffect;
    hidden->setOpacity(0);
    m_scroll->setGraphicsEffect(hidden);
    if (m_motion->plain) {
        m_moving.setDuration(200);
        m_moving.setEasingCurve(QEasingCurve::OutCubic);
    } else {
        Motion::panelIn().applyTo(m_moving);
    }
    m_moving.start();
}

void HomeDecisions::step(int delta)
{
    if (m_cards.size() < 2)
        return;
    // The leaving card takes the new direction before the move, one turn later.
    m_exit = delta > 0 ? HomeStack::Exit::next : HomeStack::Exit::prev;
    QTimer::singleShot(0, this, [this, delta] { moveBy(delta); });
}

void HomeDecisions::moveBy(int delta)
{
    // Worked out on the list as it is now: cards may have come or gone since the press.
    const std::optional<qsizetype> target = HomeDeck::stepTarget(m_index, delta, m_cards.size());
    if (!target)
        return;
    m_at = HomeStack::Place{m_cards.at(*target).id(), *target};
    rebuild();
    m_exitReset.start();
    QTimer::singleShot(0, this, [this] {
        ++m_focusRequest;
        giveFrontTheKeys();
    });
}

void HomeDecisions::giveFrontTheKeys()
{
    QWidget *keys = m_front;
    if (auto *card = qobject_cast<AnswerCard *>(m_front.data()))
        keys = card->askCard() && card->askCard()->focusPolicy() != Qt::NoFocus ? card->askCard() : nullptr;
    // The card stays at its top: the keys go in without scrolling its header away.
    if (keys)
        handFocusQuietly(*keys);
}

bool HomeDecisions::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Left && key->key() != Qt::Key_Right)
        return false;
    // Nothing is asked of the receiver, not even isWidgetType(), until it is found by its address
    // among the deck's widgets: this filter of the whole application also sees the web engine's
    // items, which carry no run-time type information, and a call on one fails the sanitizer's
    // vptr check.
    if (watched != this) {
        const QList<QWidget *> inside = findChildren<QWidget *>();
        if (std::none_of(inside.cbegin(), inside.cend(),
                         [watched](const QWidget *child) { return static_cast<const QObject *>(child) == watched; }))
            return false;
    }
    // Only bare arrows, and only with somewhere to step; a modifier (the keypad is one) makes
    // the press someone else's.
    if (key->modifiers() == Qt::NoModifier && m_cards.size() > 1) {
        step(key->key() == Qt::Key_Right ? +1 : -1);
        key->accept();
        return true;
    }
    if (watched == m_scroll) {
        key->ignore();
        return true;
    }
    return false;
}

void HomeDecisions::paintEvent(QPaintEvent *)
{
    if (m_cards.size() < 2)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF front = m_scroll->geometry();
    for (const HomeDeck::BackCard &back : HomeDeck::backCards(m_cards.size())) {
        const qreal width = front.width() * back.scale;
        const qreal height = front.height() * back.scale;
        const qreal bottom = front.bottom() + 1 + back.drop;
        QPainterPath shape;
        shape.addRoundedRect(QRectF(front.center().x() - width / 2, bottom - height, width, height), backRadius,
                             backRadius);
        painter.fillPath(shape, backFill(back.mix));
    }
}

} // namespace talvo
