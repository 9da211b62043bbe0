#include "ui/pages/home/homeview.h"

#include "core/app/chatstate.h"
#include "core/app/homepage.h"
#include "core/app/reachingline.h"
#include "core/app/sidebarhome.h"
#include "core/composer/tray.h"
#include "core/feed/drafts.h"
#include "core/platform/detachedtask.h"
#include "core/platform/error.h"
#include "core/platform/logger.h"
#include "core/platform/settings.h"
#include "core/records/turntext.h"
#include "core/sphere/profile.h"
#include "ui/character/talvocharacter.h"
#include "ui/composer/composereditor.h"
#include "ui/composer/listeningline.h"
#include "ui/composer/messagebox.h"
#include "ui/composer/replyline.h"
#include "ui/design/cappedscroll.h"
#include "ui/design/centeredflow.h"
#include "ui/design/eyelevel.h"
#include "ui/design/fonts.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/plainlabel.h"
#include "ui/design/symbols.h"
#include "ui/design/tabsbyposition.h"
#include "ui/pages/home/enginedownlineview.h"
#include "ui/pages/home/homechip.h"
#include "ui/pages/home/stagedtalvo.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace talvo {

namespace {

constexpr int sideInset = 20;
constexpr int columnGap = 16;
constexpr int stageOverlap = 8;
constexpr int columnBottom = 24;
constexpr int lineBottom = 8;
constexpr int composerBottom = 20;
constexpr int composerGap = 6;
constexpr int chipGap = 8;
constexpr int problemInset = 12;

// The orange "no connection" symbol before the sentence.
class OfflineSymbol : public QWidget
{
public:
    OfflineSymbol() { setFixedSize(20, 20); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintSymbol(painter, QRectF(rect()), QStringLiteral("wifi.exclamationmark"), Palette::orange);
    }
};

// A row that centres `widget` at most `width` wide, however wide the row is.
QHBoxLayout *centred(QWidget *widget, int width)
{
    widget->setMaximumWidth(width);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(1);
    row->addWidget(widget, 100);
    row->addStretch(1);
    return row;
}

// The character notices the point it looks at when the pointer comes over the chips.
class ChipsArea : public QWidget
{
public:
    explicit ChipsArea(TalvoCharacter *character)
        : m_character(character)
    {
    }

protected:
    void enterEvent(QEnterEvent *event) override
    {
        QWidget::enterEvent(event);
        if (m_character && m_character->looking())
            m_character->notice(*m_character->looking());
    }

private:
    QPointer<TalvoCharacter> m_character;
};

} // namespace

HomeView::HomeView(FeedView feed, TalvoCharacter *character, EngineDownLine *line, HomeComposer composer,
                   ChatState *state, Settings *defaults, QWidget *parent)
    : QWidget(parent)
    , m_feed(std::move(feed))
    , m_composer(std::move(composer))
    , m_state(state)
    , m_defaults(defaults)
    , m_ownTray(m_composer.box.tray ? nullptr : std::make_unique<Tray>())
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The home column, a little above the middle of the space it is given.
    auto *holder = new QWidget;
    m_holder = holder;
    auto *eyeLevel = new EyeLevel(holder);
    auto *block = new QWidget;
    m_column = block;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(sideInset, 0, sideInset, columnBottom);
    column->setSpacing(0);
    m_stage = new StagedTalvo(m_feed, character);
    column->addWidget(m_stage);
    column->addSpacing(columnGap - stageOverlap);
    m_status = makePlainLabel(QString(), systemFont(14), Palette::textSecondary);
    m_status->setAlignment(Qt::AlignHCenter);
    m_status->setWordWrap(true);
    column->addWidget(m_status);

    HomeDecisions::Parts deck;
    deck.cards = m_composer.cards;
    deck.pins = m_composer.pins;
    deck.keyCard = m_composer.keyCard;
    deck.open = [this](const QString &job) {
        if (m_state)
            m_state->setTrail(WindowTrail{{WindowStep::job(job)}});
    };
    deck.tell = [this](const IslandInbox::Entry &entry) { tell(entry); };
    m_decisions = new HomeDecisions(m_feed, std::move(deck));
    connect(m_decisions, &HomeDecisions::ticked, m_stage, &StagedTalvo::tick);
    column->addLayout(centred(m_decisions, columnWidth));

    m_chipsArea = new ChipsArea(character);
    m_chipsArea->setAccessibleName(tr("Your tasks"));
    m_chipsArea->setContentsMargins(0, columnGap, 0, 0);
    new CenteredFlow(chipGap, true, m_chipsArea);
    column->addLayout(centred(m_chipsArea, chipsWidth));
    eyeLevel->addWidget(block);
    layout->addWidget(holder, 1);

    // The symbol over the sentence, both centred; the sentence wraps at 440 px.
    m_offline = new QWidget;
    auto *offline = new QVBoxLayout(m_offline);
    offline->setContentsMargins(sideInset, 0, sideInset, lineBottom);
    offline->setSpacing(Metrics::wideGap);
    offline->addWidget(new OfflineSymbol, 0, Qt::AlignHCenter);
    m_sentence = makePlainLabel(QString(), fontFor(FontRole::reading), Palette::textSecondary);
    m_sentence->setWordWrap(true);
    m_sentence->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    offline->addWidget(m_sentence);
    layout->addLayout(centred(m_offline, columnWidth));
    if (line) {
        // A fixed measure, so that the sentence wraps to its full height at any window width.
        // Centred by stretches, not by alignment, so that its wrapped height counts.
        m_line = new EngineDownLineView(*line);
        m_line->setFixedWidth(440);
        auto *centredLine = new QHBoxLayout;
        centredLine->setContentsMargins(0, 0, 0, lineBottom);
        centredLine->addStretch(1);
        centredLine->addWidget(m_line);
        centredLine->addStretch(1);
        layout->addLayout(centredLine);
    }

    // The composer: the reply line and the failed answer's sentence over the box.
    m_box = new MessageBox(m_composer.box.tray ? *m_composer.box.tray : *m_ownTray);
    auto *composerColumn = new QVBoxLayout;
    composerColumn->setContentsMargins(sideInset, 0, sideInset, composerBottom);
    composerColumn->setSpacing(composerGap);
    if (m_composer.box.voice) {
        m_listening = new ListeningLine(*m_composer.box.voice);
        m_listening->hide();
        m_listening->setMaximumWidth(columnWidth);
        composerColumn->addWidget(m_listening);
    }
    m_replyLine = new ReplyLine;
    m_replyLine->hide();
    m_replyLine->setMaximumWidth(columnWidth);
    connect(m_replyLine, &ReplyLine::cancelRequested, this, &HomeView::cancelReply);
    composerColumn->addWidget(m_replyLine);
    m_sendProblem = makePlainLabel(QString(), systemFont(12), Palette::errorText);
    m_sendProblem->setWordWrap(true);
    m_sendProblem->setContentsMargins(problemInset, 0, problemInset, 0);
    m_sendProblem->setMaximumWidth(columnWidth);
    m_sendProblem->hide();
    composerColumn->addWidget(m_sendProblem);
    m_box->setMaximumWidth(columnWidth);
    composerColumn->addWidget(m_box);
    auto *composerRow = new QHBoxLayout;
    composerRow->setContentsMargins(0, 0, 0, 0);
    composerRow->addStretch(1);
    composerRow->addLayout(composerColumn, 100);
    composerRow->addStretch(1);
    layout->addLayout(composerRow);

    m_box->setLabel(tr("Message Talvo"));
    m_box->setAttachments(true);
    m_box->setVoice(m_composer.box.voice);
    m_box->followUsage(m_feed);
    m_box->followTasks(m_feed);
    m_box->setOpenSettings(m_composer.box.openAccounts);
    // The home page stops nothing: a message sent while Talvo works goes all the same.
    m_box->setOnStop([] { return false; });
    connect(m_box, &MessageBox::sendRequested, this, &HomeView::send);
    connect(m_box, &MessageBox::textChanged, this, [this] {
        fitDeckAndBox(); // what stands above the box may have changed since the last resize
        if (m_syncingText)
            return;
        m_syncingText = true;
        m_reply.setText(m_box->text());
        m_syncingText = false;
    });
    connect(&m_reply, &ReplyComposer::textChanged, this, [this] {
        if (m_syncingText || m_box->text() == m_reply.text())
            return;
        m_syncingText = true;
        m_box->setText(m_reply.text());
        m_syncingText = false;
    });
    for (auto signal : {&ReplyComposer::targetChanged, &ReplyComposer::sendingChanged, &ReplyComposer::problemChanged})
        connect(&m_reply, signal, this, &HomeView::showReply);
    if (m_composer.box.drafts)
        m_box->keepDraft(Drafts::homeKey(), *m_composer.box.drafts, m_feed.clock());
    m_reply.setText(m_box->text());
    if (m_composer.profile)
        connect(m_composer.profile, &Profile::givenChanged, this, &HomeView::showPlaceholder);

    const FeedStore &store = m_feed.store();
    connect(&store, &FeedStore::runnerChanged, this, &HomeView::showConnection);
    connect(&store, &FeedStore::runnerChanged, this, &HomeView::scheduleWork);
    connect(&store, &FeedStore::jobsChanged, this, &HomeView::scheduleWork);
    connect(&store, &FeedStore::waitingChanged, this, &HomeView::scheduleWork);
    Settings &settings = m_defaults ? *m_defaults : Settings::shared();
    connect(&settings, &Settings::changed, this, [this](const QString &key) {
        if (key == QLatin1StringView(SidebarHome::everythingKey))
            scheduleWork();
    });
    if (m_state) {
        connect(m_state, &ChatState::trailChanged, this, &HomeView::trailChanged);
        connect(m_state, &ChatState::seenChanged, this, &HomeView::scheduleWork);
        connect(m_state, &ChatState::archiveAfterChanged, this, &HomeView::scheduleWork);
        connect(m_state, &ChatState::homeFocusRequestChanged, this, [this] { m_box->requestFocus(); });
    }
    showConnection();
    showWork();
    showReply();
    trailChanged();
    followTalkKey(m_composer.box, this, [this](bool listening) { m_box->setTalkKeyListening(listening); });
    followTalkCard(m_composer.box, this, [this](bool shown) { showTalkCard(shown); });
    keepTabsByPosition(*this);
}

HomeView::~HomeView()
{
    delete m_box; // before a tray of the page's own
}

void HomeView::showTalkCard(bool shown)
{
    if (m_listening)
        m_listening->setVisible(shown && m_trailEmpty);
}

void HomeView::tick(const QDateTime &now) { m_decisions->tick(now); }

void HomeView::trailChanged()
{
    const bool empty = !m_state || m_state->trail().isEmpty();
    const bool left = m_trailEmpty && !empty;
    m_trailEmpty = empty;
    // Under a page the deck leaves the tree of shown views: its keys and its beat stop.
    m_decisions->setVisible(empty);
    if (m_listening && !empty)
        m_listening->hide();
    showConnection();
    if (left && m_box->editor() && m_box->editor()->hasFocus())
        m_box->editor()->clearFocus();
}

void HomeView::send()
{
    const QString text = m_box->text();
    if (text.trimmed().isEmpty())
        return;
    if (m_reply.target()) {
        runDetached(answer(), Logger::runner(), QStringLiteral("answering from the home page failed: "));
        return;
    }
    // Words that call the talk off are no new conversation: the one shown stays, and so
    // does the page.
    if (isCancelPhrase(text.trimmed())) {
        if (m_composer.cancelTalk)
            m_composer.cancelTalk();
        m_box->setText(QString());
        return;
    }
    if (m_composer.startNew)
        m_composer.startNew();
    if (m_composer.box.send)
        m_composer.box.send(text);
    m_box->setText(QString());
    if (m_state)
        m_state->open(std::nullopt);
}

QCoro::Task<> HomeView::answer()
{
    QPointer<HomeView> self(this);
    co_await m_reply.sendReply();
    if (!self)
        co_return;
    // A decision handed over while the answer was on its way is the next one answered.
    if (const std::optional<IslandInbox::Entry> waiting = std::exchange(m_waitingTell, std::nullopt))
        tell(*waiting);
}

void HomeView::tell(const IslandInbox::Entry &entry)
{
    if (m_reply.sending()) {
        m_waitingTell = entry;
        return;
    }
    ReplyComposer::Target target;
    target.key = entry.id();
    target.title = entry.item.title;
    target.send = [answer = m_composer.cards.answerInbox, id = entry.item.id](QString text) -> QCoro::Task<> {
        if (!answer)
            throw Error(tr("Set the runner's URL in Settings to answer it."));
        co_await answer(id, std::move(text), std::nullopt);
    };
    if (m_reply.replyTo(std::move(target)))
        m_box->requestFocus();
}

void HomeView::cancelReply()
{
    m_waitingTell.reset();
    m_reply.cancelReply();
}

void HomeView::showReply()
{
    const std::optional<ReplyComposer::Target> &target = m_reply.target();
    m_replyLine->setVisible(target.has_value());
    if (target)
        m_replyLine->setTitle(target->title);
    m_replyLine->setSending(m_reply.sending());
    m_sendProblem->setText(m_reply.problem().value_or(QString()));
    m_sendProblem->setVisible(m_reply.problem().has_value());
    m_box->setEnabled(!m_reply.sending());
    showPlaceholder();
}

void HomeView::showPlaceholder()
{
    const QString name = m_composer.profile ? m_composer.profile->name() : QString();
    m_box->setPlaceholder(m_reply.placeholder(HomePage::greeting(name)));
}

void HomeView::scheduleWork()
{
    // One count per turn of the event loop, however many edits it brought.
    if (m_workScheduled)
        return;
    m_workScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_workScheduled = false;
        showWork();
    });
}

void HomeView::showWork()
{
    const Settings &settings = m_defaults ? *m_defaults : Settings::shared();
    SidebarSections::Window window;
    window.showEverything = settings.boolValue(QString::fromLatin1(SidebarHome::everythingKey));
    if (m_state) {
        window.archiveAfter = m_state->archiveAfter();
        window.since = m_state->since();
        window.seen = m_state->seen();
    }
    const QList<SidebarSections::Item> items = SidebarSections::rows(m_feed.state(), window, m_feed.now(), false);
    const HomePage::Counts counts = HomePage::counts(items);
    // While the runner does not answer nothing says that all is quiet: the counts are the
    // last ones known.
    const FeedState::RunnerArea &runner = m_feed.state().runner;
    const bool quiet = counts.total() == 0;
    const bool reaching = isReaching(runner);
    m_status->setText(reachingLine(runner, quiet && reaching ? QString() : HomePage::statusLine(counts)));
    QPalette colours = m_status->palette();
    colours.setColor(QPalette::WindowText, quiet || reaching ? Palette::textSecondary : Palette::textTertiary);
    m_status->setPalette(colours);

    const QList<SidebarSections::Group> groups = HomePage::taskChips(items, window.showEverything);
    QLayout *flow = m_chipsArea->layout();
    for (qsizetype at = 0; at < groups.size(); ++at) {
        const SidebarSections::Group &group = groups.at(at);
        if (at < m_chips.size()) {
            m_chips.at(at)->setGroup(group);
            continue;
        }
        auto *chip = new HomeChip(group, {});
        connect(chip, &QAbstractButton::clicked, this, [this, chip] {
            const std::optional<WorkType> &type = chip->group().type;
            if (type && m_state)
                m_state->setTrail(WindowTrail{{WindowStep::groupOf(*type)}});
        });
        flow->addWidget(chip);
        m_chips.append(chip);
    }
    while (m_chips.size() > groups.size())
        delete m_chips.takeLast();
    m_chipsArea->setVisible(!m_chips.isEmpty());
    m_chipsArea->updateGeometry();
}

bool HomeView::focusNextPrevChild(bool next)
{
    // The deck and the chips are remade as the feed changes, after the composer was made.
    orderTabsByPosition(*this);
    return QWidget::focusNextPrevChild(next);
}

void HomeView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitDeckAndBox();
}

bool HomeView::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // A card, a line or a chip that changed its height changes the room the card and the box have.
    if (event->type() == QEvent::LayoutRequest)
        fitDeckAndBox();
    return handled;
}

// The card shows whole where the page has the room, and the box grows into what the rest leaves,
// up to half the page. Short of three lines, the box takes them from the card, which scrolls
// then, but never below the least height the card keeps. Both are worked out together from what
// everything else takes in the page as laid out (the column less the card, the page less the
// column's holder and the box), never from a layout's measure of the page: that is cached until
// the layouts settle, and would carry the last size's box or card (the box as tall as the
// maximised window let it grow, say) into this size.
void HomeView::fitDeckAndBox()
{
    CappedScroll *card = m_decisions->scroll();
    const bool carded = card->isVisibleTo(this);
    const int cardWhole = carded ? card->contentHeight(card->width()) : 0;
    const int cardLeast = std::min(HomeDecisions::leastRoom, cardWhole);
    // The column around the card, and the lines and gaps beside the box.
    const int column = m_column->height() - (carded ? card->height() : 0);
    const int beside = height() - m_holder->height() - m_box->height();
    const int spare = height() - beside - column;
    const int room =
        std::max(spare - cardWhole, std::min(BoxMetrics::heightForEditorLines(minimumLines), spare - cardLeast));
    m_box->setMaximumBoxHeight(std::max(1, std::min(height() / 2, room)));
    m_decisions->setRoom(spare - m_box->heightForWidth(m_box->width()));
}

QString HomeView::offlineSentence() const
{
    if (m_line && m_line->isVisibleTo(this))
        return m_line->sentence();
    return m_offline->isVisibleTo(this) ? m_sentence->text() : QString();
}

void HomeView::showConnection()
{
    const bool engineLine = m_line && m_feed.state().runner.local;
    if (m_line)
        m_line->setVisible(engineLine && m_trailEmpty);
    const RunnerConnection &connection = m_feed.state().runner.connection;
    m_sentence->setText(connection.isOffline() ? connection.problem : QString());
    m_offline->setVisible(m_trailEmpty && !engineLine && connection.isOffline() && !connection.problem.isEmpty());
}

} // namespace talvo
