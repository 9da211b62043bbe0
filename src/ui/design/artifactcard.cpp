/*
 * Draws the clickable card of one artifact version and shares a few live page previews among the
 * cards. Data comes in through setArtifact(), which ends in refresh(): that sets the texts, the
 * enabled state and the layout again. The opener, the preview maker and the list of cards are
 * function-level statics, so a change to either callback reaches cards that already exist.
 * Painting, hiding, scrolling and destruction ask balancePreviews() for a pass, which runs later
 * from the event loop and is the one place where previews are made.
 */
#include "ui/design/artifactcard.h"

#include "ui/design/fadetruncated.h"
#include "ui/design/fonts.h"
#include "ui/design/palette.h"
#include "ui/design/showntask.h"
#include "ui/design/symbols.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>

namespace talvo {

namespace {

constexpr int rowLeft = 12;
constexpr int rowTop = 10;
constexpr int symbolWidth = 16;
constexpr int rowGap = 10;
constexpr qreal radius = 14;

ArtifactCard::Opener &opener()
{
    static ArtifactCard::Opener open;
    return open;
}

ArtifactCard::PreviewMaker &previewMaker()
{
    static ArtifactCard::PreviewMaker make;
    return make;
}

// Cards in the order they were made, which is also the order in which balancePreviews() hands out
// free places. The constructor adds a card and the destructor takes it out.
QList<ArtifactCard *> &cards()
{
    static QList<ArtifactCard *> all;
    return all;
}

// True from the moment a pass is queued until it starts, so that a burst of requests ends in one
// pass.
bool &balancing()
{
    static bool queued = false;
    return queued;
}

// The look-up of a card that may have learnt its artifact since it was shown.
QCoro::Task<> lookUpUnknown(QPointer<ArtifactCard> card, ArtifactCard::LookUp lookUp, CancellationToken cancel)
{
    // The card may be gone by the time this runs, which leaves the QPointer null. The arguments
    // are taken by value because the coroutine can outlast its caller's variables.
    if (!card || card->artifact() || card->isGone())
        co_return;
    co_await lookUp(card->ref().id, std::move(cancel));
}

} // namespace

ArtifactCard::ArtifactCard(const ArtifactRef &ref, const std::optional<RunnerArtifact> &artifact, bool gone,
                           const std::optional<QString> &agent, QWidget *parent)
    : ControlButton(parent)
    , m_ref(ref)
    , m_title(new FadeTruncated(QString(), this))
    , m_caption(new FadeTruncated(QString(), this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    m_title->setFont(systemFont(13, QFont::Medium));
    m_caption->setFont(systemFont(12));
    m_caption->setColor(Palette::textTertiary);
    // The whole card answers clicks.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The opener is read at the click, so one set after the card was made is used.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (opener() && isEnabled())
            opener()(*this);
    });
    cards().append(this);
    setArtifact(artifact, gone, agent);
}

ArtifactCard::~ArtifactCard()
{
    // The card leaves the list before it asks for a pass. That pass runs after the destructor,
    // when the preview, a child widget, is gone too, and can give its place to another card.
    cards().removeOne(this);
    if (m_preview)
        balancePreviews();
}

void ArtifactCard::lookUpWhileShown(LookUp lookUp)
{
    // A card holds one look-up at a time, and a new one replaces it.
    delete m_lookUp;
    m_lookUp = new ShownTask(
        this,
        [this, lookUp = std::move(lookUp)](CancellationToken cancel) {
            return lookUpUnknown(this, lookUp, std::move(cancel));
        },
        QStringLiteral("looking an artifact up failed: "));
}

bool ArtifactCard::isLookingUp() const { return m_lookUp && m_lookUp->isRunning(); }

void ArtifactCard::setOpener(Opener open)
{
    opener() = std::move(open);
    // Whether a card is enabled, and whether a page wants a preview, depends on the opener.
    for (ArtifactCard *card : std::as_const(cards()))
        card->refresh();
}

void ArtifactCard::setPreviewMaker(PreviewMaker make)
{
    previewMaker() = std::move(make);
    for (ArtifactCard *card : std::as_const(cards())) {
        // The former maker's preview goes without a picture being taken. The repaint that
        // refresh() asks for finds no preview and queues a pass, which uses the new maker.
        card->dropPreview(false);
        card->refresh();
    }
}

int ArtifactCard::livePreviews()
{
    return int(std::count_if(cards().cbegin(), cards().cend(),
                             [](const ArtifactCard *card) { return card->hasLivePreview(); }));
}

void ArtifactCard::setArtifact(const std::optional<RunnerArtifact> &artifact, bool gone,
                               const std::optional<QString> &agent)
{
    // Asked before the fields change, as wantsPreview() reads them. A preview still wanted
    // afterwards stays, since it was made from m_ref, which doesn't change here.
    const bool previewBefore = wantsPreview();
    m_artifact = artifact;
    m_gone = gone;
    m_agent = agent;
    if (previewBefore && !wantsPreview())
        dropPreview(false);
    refresh();
}

void ArtifactCard::refresh()
{
    m_title->setText(title());
    m_title->setColor(m_gone ? Palette::textTertiary : Palette::text);
    m_caption->setText(caption());
    setEnabled(!m_gone && opener());
    setFocusPolicy(isEnabled() ? Qt::StrongFocus : Qt::NoFocus);
    spokenNameChanged();
    updateGeometry();
    // New texts can call for a new layout while the card keeps its size, and then Qt sends no
    // resize event. The handler ignores its argument, so null will do.
    resizeEvent(nullptr);
    update();
}

QString ArtifactCard::title() const
{
    // Being gone comes first, even when the card still holds an artifact.
    if (m_gone)
        return tr("No longer kept");
    if (!m_artifact)
        return tr("Artifact");
    return m_artifact->title.isEmpty() ? tr("Untitled") : m_artifact->title;
}

QString ArtifactCard::caption() const
{
    if (!m_artifact)
        return tr("v%1").arg(m_ref.version);
    return m_artifact->caption(m_ref.version, m_agent);
}

QString ArtifactCard::symbol() const
{
    static const QHash<QString, QString> symbols{
        {QStringLiteral("html"), QStringLiteral("globe")},
        {QStringLiteral("markdown"), QStringLiteral("doc.text")},
        {QStringLiteral("image"), QStringLiteral("photo")},
        {QStringLiteral("pdf"), QStringLiteral("doc.richtext")},
        {QStringLiteral("canvas"), QStringLiteral("square.grid.2x2")},
    };
    // A kind outside the table gets the same symbol as an artifact not known yet.
    return m_artifact ? symbols.value(m_artifact->kind, QStringLiteral("doc")) : QStringLiteral("doc");
}

QString ArtifactCard::spokenName() const
{
    return tr("Open %1, %2")
        .arg(m_artifact ? m_artifact->title : tr("artifact"), m_artifact ? m_artifact->kindName() : QString());
}

bool ArtifactCard::wantsPreview() const
{
    return previewMaker() && opener() && !m_gone && m_artifact && m_artifact->kind == u"html";
}

QSize ArtifactCard::sizeHint() const
{
    // The 2 is the gap resizeEvent() leaves between the labels. With labels 17 and 15 high the row
    // is 20 + 17 + 2 + 15 = 54, or 170 in all with a preview above it.
    const int row = rowTop * 2 + m_title->sizeHint().height() + 2 + m_caption->sizeHint().height();
    return {240, row + (wantsPreview() ? previewHeight : 0)};
}

void ArtifactCard::resizeEvent(QResizeEvent *)
{
    const int top = wantsPreview() ? previewHeight : 0;
    const int left = rowLeft + symbolWidth + rowGap;
    // A card 240 wide leaves 240 - 38 - 12 = 190 for the texts; one narrower than 50 gets 0, not a
    // negative width.
    const int textWidth = std::max(0, width() - left - rowLeft);
    m_title->setGeometry(left, top + rowTop, textWidth, m_title->sizeHint().height());
    // QRect::bottom() is the last row inside the rectangle, so adding 3 leaves a gap of 2.
    m_caption->setGeometry(left, m_title->geometry().bottom() + 3, textWidth, m_caption->sizeHint().height());
    if (m_preview)
        placePreview();
}

// The preview sits inside the card's hairline, with the card's rounded corners at its top.
void ArtifactCard::placePreview()
{
    const QRect box(1, 1, width() - 2, previewHeight - 1);
    m_preview->setGeometry(box);
    QPainterPath shape;
    // One radius taller than the box, so that the lower corners fall outside it and the bottom
    // stays square: the box is 115 high, the shape 129, and its lower curves begin at 116.
    shape.addRoundedRect(QRectF(0, 0, box.width(), box.height() + radius), radius - 1, radius - 1);
    m_preview->setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void ArtifactCard::hideEvent(QHideEvent *event)
{
    ControlButton::hideEvent(event);
    if (m_preview)
        balancePreviews();
}

// A scrolling list moves the rows, not the card: its scroll bars tell when a card may have
// left the view or come into it.
void ArtifactCard::watchScrolling()
{
    static constexpr char watched[] = "talvoArtifactCardsWatch";
    for (QWidget *above = parentWidget(); above; above = above->parentWidget()) {
        auto *area = qobject_cast<QAbstractScrollArea *>(above);
        if (!area)
            continue;
        for (QScrollBar *bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
            // The mark keeps other cards in the same list from connecting the bar again. The
            // connection belongs to the bar, so it outlives the card that made it.
            if (bar->property(watched).toBool())
                continue;
            bar->setProperty(watched, true);
            connect(bar, &QScrollBar::valueChanged, bar, [] { balancePreviews(); });
        }
    }
}

void ArtifactCard::dropPreview(bool keepPicture)
{
    if (!m_preview)
        return;
    // The picture has to be taken while the widget exists. Deleting the widget clears the
    // QPointer, and the card no longer counts as live.
    if (keepPicture)
        m_picture = m_preview->grab();
    delete m_preview.data();
}

// Live previews go to the cards in view, four at most; a card out of view keeps a picture.
void ArtifactCard::balancePreviews()
{
    if (balancing())
        return;
    balancing() = true;
    // The timer is tied to no card, so the pass still runs if the card that asked for it is
    // deleted.
    QTimer::singleShot(0, [] {
        balancing() = false;
        QList<ArtifactCard *> inView;
        for (ArtifactCard *card : std::as_const(cards())) {
            const bool seen = card->isVisible() && !card->visibleRegion().isEmpty();
            if (!seen || !card->wantsPreview())
                card->dropPreview(card->wantsPreview());
            else
                inView.append(card);
        }
        // Counted after the drops above, so a place freed in this pass can be used at once. With
        // three live and two more cards in view, the first of the two gets a preview and the other
        // waits.
        int live = livePreviews();
        for (ArtifactCard *card : std::as_const(inView)) {
            if (card->m_preview || live >= maxLivePreviews)
                continue;
            card->m_preview = previewMaker()(card->m_ref, card);
            // The maker may return none, and the card then takes up no place.
            if (!card->m_preview)
                continue;
            card->m_preview->setAttribute(Qt::WA_TransparentForMouseEvents);
            card->m_preview->setFocusPolicy(Qt::NoFocus);
            card->placePreview();
            card->m_preview->show();
            ++live;
        }
    });
}

void ArtifactCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(shape, Palette::white06);
    if (wantsPreview()) {
        watchScrolling();
        painter.save();
        painter.setClipPath(shape);
        if (!m_preview && !m_picture.isNull())
            painter.drawPixmap(QPoint(1, 1), m_picture);
        painter.fillRect(QRectF(0, previewHeight - 1, width(), 1), Palette::white10);
        painter.restore();
        if (!m_preview)
            balancePreviews();
    }
    const int top = wantsPreview() ? previewHeight : 0;
    paintSymbol(painter, QRectF(rowLeft, top + rowTop + 1, symbolWidth, 16), symbol(), Palette::textTertiary);
    painter.setPen(QPen(Palette::white10, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    paintFocusRing(painter, QRectF(rect()), radius);
}

} // namespace talvo
