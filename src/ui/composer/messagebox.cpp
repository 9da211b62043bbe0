/*
 * Runs the message box: text, attachments, account usage, voice input, and the one slot that
 * sends, talks or stops. Edits, resizes and attachment changes lead to measure, whose metrics
 * arrange turns into the children's places; the refresh methods derive the rest from the box's
 * fields. A talk runs from toggleListening through endListening to a queued coroutine, which puts
 * the words in the editor, or in the stored draft if the box has gone. Labels that float above the
 * box live on an ancestor, so floatHost and placeHint keep them in place and the destructor
 * deletes them.
 */
#include "ui/composer/messagebox.h"

#include "core/composer/tray.h"
#include "core/composer/voice.h"
#include "core/platform/detachedtask.h"
#include "core/platform/logger.h"
#include "core/platform/settings.h"
#include "core/platform/wakewatch.h"
#include "ui/composer/attachmenu.h"
#include "ui/composer/boxicon.h"
#include "ui/composer/chiprow.h"
#include "ui/composer/composereditor.h"
#include "ui/composer/draftkeeper.h"
#include "ui/composer/regionpicker.h"
#include "ui/composer/taskpicker.h"
#include "ui/composer/usagegauge.h"
#include "ui/design/actionrunner.h"
#include "ui/design/fonts.h"
#include "ui/design/metrics.h"
#include "ui/design/motion.h"
#include "ui/design/palette.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

namespace talvo {

namespace {

// The local files a drag carries; none when it carries anything else.
QList<QString> droppedFiles(const QMimeData *data)
{
    QList<QString> files;
    if (!data || !data->hasUrls())
        return files;
    const QList<QUrl> urls = data->urls();
    for (const QUrl &url : urls) {
        // One address that is no local file refuses the whole drag, so a mixed drop is not half
        // attached.
        if (!url.isLocalFile())
            return {};
        files.append(url.toLocalFile());
    }
    return files;
}

// The queued stop of the box's listening: its words join the box's text, or the draft of a
// box that went meanwhile.
QCoro::Task<> deliverSaid(QPointer<Voice> voice, QPointer<MessageBox> box, QString key, QPointer<Settings> settings,
                          DraftKeeper::Clock clock)
{
    // A coroutine outlives the call that started it, so its arguments come by value and its
    // objects as QPointers, looked at again after the co_await, when each of them may have gone.
    if (!voice)
        co_return;
    const QString said = co_await voice->finish(false);
    // The talk key may have opened a session of its own meanwhile: only this close is ended.
    if (voice && voice->phase() == Voice::Phase::finishing)
        voice->setPhase(Voice::Phase::idle);
    if (box) {
        box->appendSaid(said);
    } else if (!key.isEmpty() && settings) {
        DraftKeeper::appendSaid(key, said, *settings, clock());
    }
}

// The cancelled counterpart of deliverSaid: it waits for the voice to close and throws the result
// away. Here too the phase goes back to idle only if it is still finishing.
QCoro::Task<> dropSaid(QPointer<Voice> voice)
{
    if (!voice)
        co_return;
    co_await voice->finish(true);
    if (voice && voice->phase() == Voice::Phase::finishing)
        voice->setPhase(Voice::Phase::idle);
}

} // namespace

SendSlotButton::SendSlotButton(QWidget *parent)
    : BoxIcon(QString(), Palette::text, QString(), parent)
{
    setFixedSize(side, side);
    Motion::composer().applyTo(m_swap);
    connect(&m_swap, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_presence = value.toReal();
        update();
    });
    // Goes through stop, send and talk in the same order as active(). A click must do what the
    // shown picture says, so the two orders have to change together.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_slot.stop.present)
            Q_EMIT stopRequested();
        else if (m_slot.send.shown)
            Q_EMIT sendRequested();
        else if (m_slot.talk.shown && m_slot.talk.enabled && !m_slot.talk.passive)
            Q_EMIT talkRequested();
    });
}

// The result points into m_slot, so the next setState changes what it refers to; null means the
// slot has nothing to show.
const SendSlot::Button *SendSlotButton::active() const
{
    if (m_slot.stop.present)
        return &m_slot.stop;
    if (m_slot.send.shown)
        return &m_slot.send;
    if (m_slot.talk.present && m_slot.talk.shown)
        return &m_slot.talk;
    return nullptr;
}

void SendSlotButton::setState(const SendSlot &slot)
{
    // Read before m_slot is overwritten: the code below compares it with the new state to see
    // whether Send came or went.
    const bool sendBefore = m_slot.send.shown;
    m_slot = slot;
    const SendSlot::Button *shown = active();
    setEnabled(shown && shown->enabled);
    // The state carries source words, looked up here under the context SendSlot; a word without a
    // translation shows as it stands.
    const auto translated = [](const QString &word) {
        return QCoreApplication::translate("SendSlot", word.toUtf8().constData());
    };
    setLabel(shown ? translated(shown->accessibleName) : QString());
    setToolTip(shown ? translated(shown->toolTip) : QString());
    // A passive talk picture, or nothing, is no stop on the Tab path.
    setFocusPolicy(shown && !shown->passive ? Qt::TabFocus : Qt::NoFocus);
    const qreal target = slot.send.shown ? 1 : 0;
    // With Send unchanged and no swap running there is nothing to animate. A running swap whose
    // target has not changed matches none of these branches and is left to finish.
    if (sendBefore == slot.send.shown && m_swap.state() != QAbstractAnimation::Running) {
        m_presence = target;
    } else if (!isVisible()) {
        m_swap.stop();
        m_presence = target; // nothing animates unseen
    } else if (sendBefore != slot.send.shown) {
        m_swap.stop();
        // Starts from the presence reached so far: a swap turned back at 0.4 runs from 0.4 to 0
        // without a jump.
        m_swap.setStartValue(m_presence);
        m_swap.setEndValue(target);
        m_swap.start();
    }
    update();
}

void SendSlotButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_slot.stop.present) {
        paintFace(painter, m_slot.stop.symbol, Palette::text);
        return;
    }
    const qreal p = std::clamp(m_presence, 0.0, 1.0);
    if (m_slot.talk.present) {
        // Whether the box listens is read from the symbol's name, so a new name for that symbol
        // has to be changed here too or the picture stays in the quiet colour.
        const bool listening = m_slot.talk.symbol == QLatin1StringView("stop.fill");
        // The two faces cross over: at a presence of 0.25 a shown talk face is painted with 0.85
        // and 0.75, and the send face below with 0.55 and 0.25.
        const qreal shown = m_slot.talk.shown ? 1 - p : 0;
        paintFace(painter, m_slot.talk.symbol, listening ? Palette::text : Palette::textTertiary, 0.4 + 0.6 * shown,
                  shown);
    }
    paintFace(painter, m_slot.send.symbol, Palette::text, 0.4 + 0.6 * p, p);
}

MessageBox::MessageBox(Tray &tray, QWidget *parent)
    : QWidget(parent)
    , m_tray(tray)
    , m_editor(new ComposerEditor(this))
    , m_menu(new AttachMenu(tray, this))
    , m_gauge(new UsageGauge(this))
    , m_slot(new SendSlotButton(this))
    , m_chips(new ChipRow(tray, this))
    , m_overlay(new QLabel(this))
{
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAcceptDrops(true);
    // The editor would take dropped files as text.
    m_editor->viewport()->installEventFilter(this);

    m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_overlay->setTextFormat(Qt::PlainText);
    m_overlay->setFont(systemFont(ComposerEditor::fontSize));
    m_overlay->setFixedHeight(ComposerEditor::lineHeight);
    QPalette quiet = m_overlay->palette();
    quiet.setColor(QPalette::WindowText, Palette::textTertiary);
    m_overlay->setPalette(quiet);

    // A talk left running ends at the limit through stopListening, not cancelListening, so the
    // words heard until then are kept.
    m_limit.setSingleShot(true);
    m_limit.setInterval(listeningLimitMs);
    connect(&m_limit, &QTimer::timeout, this, [this] {
        if (m_listening)
            stopListening();
    });

    Motion::hover().applyTo(m_outlining);
    connect(&m_outlining, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_outline = value.toReal();
        update();
    });

    m_editor->setWantsFocus([this] { return m_wantsFocus; });
    // Escape while the box listens ends the talk, and only that.
    m_editor->setOnStop([this] {
        if (m_listening) {
            cancelListening();
            return true;
        }
        return m_onStop && m_onStop();
    });
    connect(m_editor, &QTextEdit::textChanged, this, &MessageBox::textEdited);
    connect(m_editor, &ComposerEditor::sendRequested, this, &MessageBox::sendRequested);
    connect(m_editor, &ComposerEditor::focusedChanged, this, [this](bool focused) {
        m_focused = focused;
        // Losing focus also withdraws a request still waiting in the editor, so its deferred
        // focusNow does not pull the focus back from where the user went.
        if (!focused)
            m_wantsFocus = false;
        refreshOutline();
    });
    connect(m_slot, &SendSlotButton::sendRequested, this, &MessageBox::sendRequested);
    connect(m_slot, &SendSlotButton::talkRequested, this, &MessageBox::toggleListening);
    connect(m_slot, &SendSlotButton::stopRequested, this, [this] {
        if (!m_stopTurn)
            return;
        // Made at the first press of Stop and then kept. It floats above the box, so without a
        // parent widget there is nowhere to put it.
        if (!m_actionProblem && parentWidget()) {
            m_actionProblem = makeProblemLabel(floatHost());
            m_actionProblem->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
            m_actionProblem->setAttribute(Qt::WA_TransparentForMouseEvents);
            placeHint();
        }
        runAction(m_slot, m_actionProblem, m_stopTurn);
    });
    equipTray(tray, this);
    connect(m_menu, &AttachMenu::screenshotRequested, this, [this] {
        runDetached(m_tray.attachScreenshot(this), Logger::voice(), QStringLiteral("capturing the screen failed: "));
    });
    connect(m_menu, &AttachMenu::clipboardRequested, this, [this] {
        runDetached(m_tray.attachClipboard(this), Logger::voice(), QStringLiteral("attaching the clipboard failed: "));
    });
    connect(m_menu, &AttachMenu::filesRequested, this, [this] {
        runDetached(m_tray.attachFiles(this), Logger::voice(), QStringLiteral("attaching files failed: "));
    });
    connect(m_menu, &AttachMenu::attachTasksRequested, this, &MessageBox::openTaskPicker);
    connect(m_chips, &ChipRow::chipsChanged, this, [this] {
        arrange();
        updateGeometry();
    });
    connect(&tray, &Tray::sharesChanged, this, [this] { m_gauge->setShares(m_tray.shares()); });
    connect(&tray, &Tray::problemChanged, this, &MessageBox::refreshHint);
    m_gauge->setShares(tray.shares());

    setTabOrder(m_editor, m_menu);
    setTabOrder(m_menu, m_gauge);
    setTabOrder(m_gauge, m_slot);

    // Bring the parts to a common start. setAttachments measures the empty box first, as the slot
    // reads the metrics. setUsage finds no change from the initial state and so does not measure,
    // which is why textEdited is called on its own.
    setAttachments(false);
    setUsage(std::nullopt);
    textEdited();
    refreshOutline();
}

MessageBox::~MessageBox()
{
    delete m_drafts; // writes a waiting draft while the editor is still there
    // Closing a window that is the box itself takes the editor's focus after the box's own
    // members have gone: that must not reach the box.
    disconnect(m_editor, nullptr, this, nullptr);
    m_editor->viewport()->removeEventFilter(this);
    // The labels hang on an ancestor and the picker has no parent, so destroying the box would not
    // take them along.
    delete m_hint;
    delete m_actionProblem;
    delete m_picker;
}

TaskPicker *MessageBox::taskPicker() const { return m_picker; }

QString MessageBox::text() const { return m_editor->text(); }

void MessageBox::setText(const QString &text) { m_editor->setText(text); }

void MessageBox::setPlaceholder(const QString &placeholder)
{
    m_placeholder = placeholder;
    refreshOverlay();
}

void MessageBox::setLabel(const QString &label)
{
    m_editor->setAccessibleName(label);
    setAccessibleName(label);
}

void MessageBox::setMaximumBoxHeight(int height)
{
    if (height == m_maximumHeight)
        return;
    m_maximumHeight = height;
    textEdited();
}

void MessageBox::requestFocus()
{
    m_wantsFocus = true;
    m_editor->requestFocus();
}

void MessageBox::setOnStop(std::function<bool()> stop) { m_onStop = std::move(stop); }

void MessageBox::setOnEscape(std::function<void()> escape) { m_editor->setOnEscape(std::move(escape)); }

void MessageBox::setStopTurn(Action stopTurn)
{
    m_stopTurn = std::move(stopTurn);
    refreshSlot();
}

void MessageBox::setWorking(bool working)
{
    m_working = working;
    refreshSlot();
}

// No value hides the gauge, while an empty list keeps it shown without rows. The same distinction
// decides whether the menu offers places.
void MessageBox::setUsage(std::optional<QList<UsageRow>> rows)
{
    const bool shownBefore = m_usage.has_value();
    m_usage = std::move(rows);
    m_gauge->setVisible(m_usage.has_value());
    m_gauge->setRows(m_usage.value_or(QList<UsageRow>()));
    m_menu->setOffersPlaces(m_usage.has_value());
    if (shownBefore != m_usage.has_value())
        textEdited(); // the one-row width changes with the gauge
}

void MessageBox::setOpenSettings(std::function<void()> open) { m_gauge->setOpenSettings(std::move(open)); }

void MessageBox::setAttachments(bool attachments)
{
    m_attachments = attachments;
    m_menu->setVisible(attachments);
    m_chips->setVisible(attachments && m_chips->hasChips());
    // The menu's place narrows to a spacer without it: the text's lines change.
    m_metrics = measure(testAttribute(Qt::WA_Resized) ? width() : BoxMetrics::fallbackWidth);
    refreshHint();
    refreshSlot();
    arrange();
    updateGeometry();
}

void MessageBox::setVoice(Voice *voice)
{
    // Cuts the old voice off completely, so that its late signals can't put words or a problem
    // into this box.
    if (m_voice)
        disconnect(m_voice, nullptr, this, nullptr);
    m_voice = voice;
    if (voice) {
        // Only the box's own talk shows its words here; the talk key has its own line.
        connect(voice, &Voice::wordsChanged, this, [this] {
            if (m_listening && m_voice)
                setWords(m_voice->words());
        });
        connect(voice, &Voice::problemChanged, this, &MessageBox::voiceProblemChanged);
    }
    refreshSlot();
}

void MessageBox::voiceProblemChanged()
{
    const std::optional<QString> problem = m_voice ? m_voice->problem() : std::nullopt;
    if (!problem) {
        // The next talk began: what went wrong is over.
        if (std::exchange(m_voiceProblem, std::nullopt))
            refreshHint();
        return;
    }
    // Only the box's own talk: the talk key's card tells its own.
    if (!m_listening)
        return;
    m_voiceProblem = problem;
    // Stops and does not cancel: what was heard before the failure still reaches the text.
    // m_listening is false afterwards, so a further problem signal of this talk returns early
    // above.
    stopListening();
    refreshHint();
}

void MessageBox::setTalkKeyListening(bool listening)
{
    m_talkKeyListening = listening;
    refreshSlot();
}

void MessageBox::setTasks(std::optional<QList<Job>> tasks)
{
    // With no list both sources stay empty, which takes the task entry out of the menu and the
    // task chips out of the row. An empty list keeps the entry, with nothing to pick.
    m_tasks = nullptr;
    m_attachedJobs = nullptr;
    if (tasks) {
        // This source copies the list and the next one takes it by move; in the other order this
        // copy would be made from a list already moved from.
        m_tasks = [tasks = *tasks] { return tasks; };
        m_attachedJobs = [tasks = std::move(*tasks)](const QSet<QString> &ids) {
            QList<Job> among;
            for (const Job &job : tasks) {
                if (ids.contains(job.id))
                    among.append(job);
            }
            return among;
        };
    }
    tasksChanged();
}

void MessageBox::followTasks(FeedView feed)
{
    // A job without an extras entry counts as offered; only an entry marked archived leaves it
    // out.
    const auto offered = [](const FeedState &state, const Job &job) {
        const auto extras = state.permissions.extras.constFind(job.id);
        return extras == state.permissions.extras.cend() || !extras->archived;
    };
    // The feed is read when the source is called, not now, so a picker opened later gets the jobs
    // of that moment.
    m_tasks = [feed, offered] {
        const FeedState &state = feed.state();
        QList<Job> jobs;
        jobs.reserve(state.jobs.size());
        for (const Job &job : state.jobs) {
            if (offered(state, job))
                jobs.append(job);
        }
        return jobs;
    };
    // The chips need only the attached jobs, found by id: a job event costs no copy of them all.
    m_attachedJobs = [feed, offered](const QSet<QString> &ids) {
        QList<Job> jobs = feed.store().heldJobs(ids);
        jobs.removeIf([&](const Job &job) { return !offered(feed.state(), job); });
        return jobs;
    };
    // Archiving lands in the jobs' extras, beside the permissions.
    connect(&feed.store(), &FeedStore::jobsChanged, this, &MessageBox::tasksChanged);
    connect(&feed.store(), &FeedStore::permissionsChanged, this, &MessageBox::tasksChanged);
    tasksChanged();
}

void MessageBox::tasksChanged()
{
    // Runs on each job or permission change, so it stays cheap: the full list is built only while
    // a picker is open, and the chips get a source that they query by id.
    m_menu->setOffersTasks(bool(m_tasks));
    m_chips->setTaskSource(m_attachedJobs);
    if (m_picker && m_tasks)
        m_picker->model().setTasks(m_tasks());
}

void MessageBox::followUsage(FeedView feed)
{
    m_gauge->setClock(feed.clock());
    m_nextReset.setSingleShot(true);
    // Set before the first reading, because readUsage dereferences it without a check.
    m_usageFeed = feed;
    connect(&feed.store(), &FeedStore::settingsChanged, this, &MessageBox::readUsage);
    connect(&m_nextReset, &QTimer::timeout, this, &MessageBox::readUsage);
    connect(new WakeWatch(this), &WakeWatch::woke, this, &MessageBox::readUsage);
    readUsage();
}

void MessageBox::readUsage()
{
    const QDateTime now = m_usageFeed->now();
    const QList<UsageRow> rows = UsageRow::rows(m_usageFeed->state().settings.accounts, now);
    setUsage(rows);
    // A week that has reset reads empty: its share and its dot go when the reset passes,
    // not when the runner next reports. Early by the feed's clock, the timer waits again.
    m_nextReset.stop();
    m_nextResetAt = UsageRow::nextReset(rows, now);
    if (m_nextResetAt) {
        // The extra millisecond puts the timer past the reset: 1,500 ms ahead waits 1,501. The
        // upper bound is what the timer's int can hold: 30 days are 2,592,000,000 ms, cut to
        // 2,147,483,647, about 24.8 days, after which readUsage sets the timer again.
        const qint64 wait = std::clamp<qint64>(now.msecsTo(*m_nextResetAt) + 1, 0, std::numeric_limits<int>::max());
        m_nextReset.start(std::chrono::milliseconds(wait));
    }
}

void MessageBox::setWords(const QString &words)
{
    m_words = words;
    refreshOverlay();
}

void MessageBox::keepDraft(const QString &key, Settings &settings, std::function<QDateTime()> clock)
{
    // The keeper is made once. Later calls only change its key; the settings and clock they bring
    // are ignored.
    if (!m_drafts) {
        if (!clock)
            clock = [] { return QDateTime::currentDateTimeUtc(); };
        m_drafts = new DraftKeeper([this] { return text(); }, [this](const QString &text) { setText(text); }, settings,
                                   std::move(clock), this);
        m_draftSettings = &settings;
    }
    m_drafts->setKey(key);
}

void MessageBox::toggleListening()
{
    if (!m_voice)
        return;
    if (m_listening) {
        stopListening();
        return;
    }
    // The voice may be busy with a talk that this box did not start, or still be closing the last
    // one. A press then does nothing, as a second session would mix with the first.
    if (m_voice->phase() != Voice::Phase::idle || m_talkKeyListening)
        return;
    // Listening before the voice starts: a microphone that fails at once is the box's to tell.
    m_listening = true;
    // Clears the last talk's words, which would otherwise show until the first new ones arrive.
    setWords(QString());
    m_voice->listen(TalkKey::Key::controlOption, {});
    // listen may have failed before it returned, and voiceProblemChanged has then already ended
    // the talk: the limit must not start for it.
    if (!m_listening)
        return;
    m_limit.start(); // a second session restarts the one limit
    refreshSlot();
    refreshOverlay();
}

bool MessageBox::endListening()
{
    // The common half of stopping and cancelling. It returns true only if a talk was running and
    // its voice is still there, so a second call finds nothing to end and the callers queue
    // nothing.
    m_limit.stop();
    const bool was = std::exchange(m_listening, false);
    refreshSlot();
    refreshOverlay();
    if (!was || !m_voice)
        return false;
    // Set at once and not by the queued task: until that task puts the phase back to idle,
    // toggleListening refuses to start a new talk.
    if (m_voice->phase() != Voice::Phase::finishing)
        m_voice->setPhase(Voice::Phase::finishing);
    return true;
}

void MessageBox::stopListening()
{
    if (!endListening())
        return;
    // Key, clock and settings are copied out now, since the box and its keeper may be gone when
    // the queue reaches this talk. Without a keeper the key is empty, and words for a box that has
    // gone are dropped.
    const QString key = m_drafts ? m_drafts->key() : QString();
    DraftKeeper::Clock clock = m_drafts ? m_drafts->clock() : DraftKeeper::Clock(&QDateTime::currentDateTimeUtc);
    m_voice->enqueue([voice = m_voice, box = QPointer<MessageBox>(this), key, settings = m_draftSettings,
                      clock = std::move(clock)] { return deliverSaid(voice, box, key, settings, clock); });
}

void MessageBox::cancelListening()
{
    if (!endListening())
        return;
    // Takes the same queue as a normal stop: the voice still has to close and return to idle, even
    // though its words are not wanted.
    m_voice->enqueue([voice = m_voice] { return dropSaid(voice); });
}

void MessageBox::appendSaid(const QString &said)
{
    // The slot turns into Send as the words come: the keys go to the words, read back there,
    // so that a second press on the talk button sends nothing unheard.
    if (!said.isEmpty() && window()->focusWidget() == m_slot)
        m_editor->setFocus(Qt::OtherFocusReason);
    // Goes through setText, so the cursor ends up after the new words, and the edit signal updates
    // the slot and marks the draft as changed.
    setText(joinSaid(text(), said));
}

void MessageBox::openTaskPicker()
{
    // One picker at a time: a second request leaves the open one as it is.
    if (m_picker)
        return;
    m_picker = new TaskPicker(m_tasks ? m_tasks() : QList<Job>(), m_tray.tasks());
    m_picker->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_picker, &TaskPicker::picked, this, [this](const Job &job) {
        // Checked at the moment of picking: the tray can be shared with other boxes, so the task
        // may have been attached since the picker opened.
        if (!m_tray.tasks().contains(job.id)) {
            QList<QString> tasks = m_tray.tasks();
            tasks.append(job.id);
            m_tray.setTasks(tasks);
        }
        if (m_picker)
            m_picker->close();
        requestFocus();
    });
    connect(m_picker, &TaskPicker::closed, this, [this] {
        if (m_picker)
            m_picker->deleteLater();
    });
    // Placed by the box's rectangle on the screen and as wide as the box, but at least 320: a box
    // 280 wide gets 320, one 500 wide gets 500.
    m_picker->popUp(QRect(mapToGlobal(QPoint(0, 0)), size()), std::max(320, width()));
}

BoxMetrics MessageBox::measure(int width) const
{
    // The line counter goes in as a callback, so BoxMetrics chooses the widths and limits to ask
    // for, while the text layout stays on this side.
    return BoxMetrics::measure(
        text(), width, usageShown(), m_attachments, m_maximumHeight,
        [](const QString &text, qreal at, int limit) { return composerLineCount(text, at, limit); });
}

int MessageBox::chipsHeight(int width) const
{
    if (!m_attachments || !m_chips->hasChips())
        return 0;
    return m_chips->heightForWidth(width - 2 * BoxMetrics::padding);
}

int MessageBox::heightForWidth(int width) const
{
    // Layouts ask often for the width the box already has, and the stored metrics then spare a new
    // text layout. Another width is measured afresh and leaves m_metrics alone.
    const BoxMetrics metrics = width == this->width() ? m_metrics : measure(width);
    return BoxGeometry::arrange(metrics, width, chipsHeight(width), usageShown(), m_attachments).height;
}

QSize MessageBox::sizeHint() const
{
    const int width = this->width() > 0 && testAttribute(Qt::WA_Resized) ? this->width() : BoxMetrics::fallbackWidth;
    return {BoxMetrics::fallbackWidth, heightForWidth(width)};
}

QSize MessageBox::minimumSizeHint() const { return {200, sizeHint().height()}; }

void MessageBox::textEdited()
{
    // Before the first resize width() is only a default of Qt's, so lines are counted at the
    // fallback width; resizeEvent measures again at the real one.
    const int width = testAttribute(Qt::WA_Resized) ? this->width() : BoxMetrics::fallbackWidth;
    const BoxMetrics before = m_metrics;
    m_metrics = measure(width);
    // Has to follow the measuring, as the slot reads from the metrics whether the text is blank.
    refreshSlot();
    refreshOverlay();
    // Typing that leaves the metrics as they were moves nothing, so most keys need not set off a
    // layout of the page.
    if (m_metrics != before) {
        arrange();
        updateGeometry();
    }
    if (m_drafts)
        m_drafts->textChanged();
    Q_EMIT textChanged();
}

void MessageBox::arrange()
{
    const int chips = chipsHeight(width());
    m_geometry = BoxGeometry::arrange(m_metrics, width(), chips, usageShown(), m_attachments);
    m_chips->setVisible(chips > 0);
    if (chips > 0)
        m_chips->setGeometry(m_geometry.chips);
    m_editor->setGeometry(m_geometry.editor);
    m_menu->setGeometry(m_geometry.menu);
    if (usageShown())
        m_gauge->setGeometry(m_geometry.gauge);
    m_slot->setGeometry(m_geometry.slot);
    // Lies on the first line of the editor, exactly where typed text would start.
    m_overlay->setGeometry(m_geometry.editor.left(), m_geometry.editor.top(), m_geometry.editor.width(),
                           ComposerEditor::lineHeight);
    refreshOverlay();
    placeHint();
}

void MessageBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_metrics = measure(width());
    arrange();
    // The new width may wrap the text differently and ask for another height. The layout is told
    // only on a mismatch, so the resizing comes to rest once the height fits.
    if (height() != m_geometry.height)
        updateGeometry();
}

void MessageBox::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    placeHint();
}

void MessageBox::refreshSlot()
{
    // The slot is derived whole from the box's fields, so a method that changes one of these
    // inputs has to call this afterwards.
    SendSlot::Inputs in;
    in.blank = m_metrics.isBlank;
    in.working = m_working;
    in.canStopTurn = bool(m_stopTurn);
    in.listening = m_listening;
    in.voice = m_voice != nullptr;
    in.attachments = m_attachments;
    in.talkKeyListening = m_talkKeyListening;
    m_slot->setState(SendSlot::of(in));
}

void MessageBox::refreshOverlay()
{
    // One label serves two ends: the running words while the box listens, and otherwise the
    // placeholder, seen only over an empty document. The text is cut to the label's width, which
    // is why arrange calls this after placing the label.
    const QFontMetrics metrics(m_overlay->font());
    const int room = std::max(m_overlay->width(), 1);
    if (m_listening) {
        const QString words = m_words.isEmpty() ? tr("Listening…") : m_words;
        m_overlay->setText(metrics.elidedText(words, Qt::ElideLeft, room)); // the latest words stay
        m_overlay->show();
        return;
    }
    m_overlay->setText(metrics.elidedText(m_placeholder, Qt::ElideRight, room));
    m_overlay->setVisible(m_editor->document()->isEmpty());
}

void MessageBox::refreshHint()
{
    // What another box sharing the tray was refused is said at that box.
    std::optional<Tray::Problem> problem = m_tray.problem();
    if (problem && problem->asker && problem->asker != this)
        problem.reset();
    // A tray problem counts only while the box takes attachments, a voice problem in either case.
    // If this holds without a voice problem, then problem has a value, which the dereferences
    // further down rely on.
    const bool shows = ((m_attachments && problem) || m_voiceProblem) && parentWidget();
    if (!shows) {
        if (m_hint)
            m_hint->hide();
        return;
    }
    if (!m_hint) {
        m_hint = new QLabel(floatHost());
        m_hint->setTextFormat(Qt::PlainText);
        m_hint->setFont(fontFor(FontRole::caption));
        m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
        QPalette colours = m_hint->palette();
        colours.setColor(QPalette::WindowText, Palette::errorText);
        m_hint->setPalette(colours);
    }
    // The box's failed talk is the newer news: an attachment's problem waits behind it.
    if (m_voiceProblem)
        m_hint->setText(*m_voiceProblem);
    else if (problem->kind == Tray::Problem::Kind::screenRecording)
        m_hint->setText(tr("This desktop session doesn't let Talvo see the screen."));
    else
        m_hint->setText(problem->text);
    // The size must be settled before placeHint, which centres the label by its width and height.
    m_hint->adjustSize();
    placeHint();
    // The label is a child of an ancestor and does not hide with the box on its own, so its
    // visibility is set to match.
    m_hint->setVisible(isVisible());
    m_hint->raise();
}

QWidget *MessageBox::floatHost()
{
    // A slot as tall as the box would clip what floats above it: the nearest widget around the
    // box with room for the hint takes it, else the window.
    QWidget *host = parentWidget();
    // A box 0 px down in its parent but 200 px down in the next widget out takes the outer one,
    // for a hintLift from 1 to 200. A window ends the climb, even one without the room.
    while (host && !host->isWindow() && mapTo(host, QPoint()).y() < hintLift)
        host = host->parentWidget();
    // placeHint asks on each move and resize; with the host unchanged, the filters and the labels'
    // parent are already right.
    if (host == m_floatHost)
        return host;
    // The widgets in between carry the box: their moves move it without telling it.
    for (const QPointer<QWidget> &carrier : std::as_const(m_carriers)) {
        if (carrier)
            carrier->removeEventFilter(this);
    }
    m_carriers.clear();
    // The host itself is not watched: the labels are its children and move along with it. If the
    // host is the direct parent the list stays empty, and the box's own moveEvent is enough.
    for (QWidget *carrier = parentWidget(); carrier && carrier != host; carrier = carrier->parentWidget()) {
        carrier->installEventFilter(this);
        m_carriers.append(carrier);
    }
    m_floatHost = host;
    for (QLabel *floating : {m_hint.data(), m_actionProblem.data()}) {
        if (floating && floating->parentWidget() != host) {
            // setParent hides a widget, so whether the label was shown is noted first and restored
            // after.
            const bool shown = floating->isVisible();
            floating->setParent(host);
            floating->setVisible(shown);
        }
    }
    return host;
}

void MessageBox::placeHint()
{
    if (!parentWidget())
        return;
    QWidget *host = floatHost();
    const QPoint top = mapTo(host, QPoint(width() / 2, 0));
    if (m_hint) {
        // Centred over the box, in a band hintLift high above it. If the lift were 30 and the
        // label 16 high, its top would be 23 above the box: 30 less half of the 14 left over.
        m_hint->move(top.x() - m_hint->width() / 2, top.y() - hintLift + (hintLift - m_hint->height()) / 2);
        m_hint->raise();
    }
    if (m_actionProblem) {
        // As wide as the box, room for two lines, the last just above the box.
        const int height = 2 * m_actionProblem->fontMetrics().lineSpacing();
        m_actionProblem->setGeometry(top.x() - width() / 2, top.y() - Metrics::tightGap - height, width(), height);
        m_actionProblem->raise();
    }
}

void MessageBox::refreshOutline()
{
    // Only the alpha is animated; paintEvent lays it on the full white.
    const qreal target = ((m_hovering || m_focused) ? Palette::white20 : Palette::white10).alphaF();
    // Stopped first, then started from the alpha reached so far, so quick moves in and out of the
    // box don't make the outline jump. A hidden box takes the target at once.
    m_outlining.stop();
    if (!isVisible()) {
        m_outline = target;
        update();
        return;
    }
    m_outlining.setStartValue(m_outline);
    m_outlining.setEndValue(target);
    m_outlining.start();
}

void MessageBox::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hovering = true;
    refreshOutline();
}

void MessageBox::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovering = false;
    refreshOutline();
}

void MessageBox::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Catches a reset that passed with no new reading yet. m_nextResetAt is set only by readUsage,
    // so when it has a value m_usageFeed has one too.
    if (m_nextResetAt && m_usageFeed->now() >= *m_nextResetAt)
        readUsage();
    // hideEvent hid the label, so a problem that still stands is brought back here.
    refreshHint();
}

void MessageBox::keyPressEvent(QKeyEvent *event)
{
    // From the slot or the menu: the editor takes its own Escape.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && m_listening) {
        cancelListening();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MessageBox::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Hiding ends the talk but keeps its words: they are delivered through the queue and may
    // arrive after the flush below, as a new change to the draft.
    if (m_listening)
        stopListening();
    if (m_drafts)
        m_drafts->flush();
    if (m_hint)
        m_hint->hide();
    if (m_actionProblem)
        m_actionProblem->hide();
    m_outlining.stop();
}

bool MessageBox::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange) {
        // The old host may no longer be an ancestor, and mapTo needs one. Both labels go and the
        // host is forgotten; refreshHint makes the hint anew if it is still needed, and the other
        // label waits for the next press of Stop.
        delete m_hint; // they live on the host page
        delete m_actionProblem;
        m_floatHost = nullptr;
        refreshHint();
    }
    return QWidget::event(event);
}

bool MessageBox::takesDrop(const QDropEvent &event) const
{
    return m_attachments && isEnabled() && !droppedFiles(event.mimeData()).isEmpty();
}

bool MessageBox::dropFiles(QDropEvent &event)
{
    if (!takesDrop(event))
        return false;
    event.acceptProposedAction();
    runDetached(m_tray.attachPaths(droppedFiles(event.mimeData()), this), Logger::voice(),
                QStringLiteral("attaching dropped files failed: "));
    return true;
}

bool MessageBox::eventFilter(QObject *watched, QEvent *event)
{
    // Two kinds of widget are watched: the editor's viewport for drops, and the carriers from
    // floatHost, whose moves shift the box without a moveEvent of its own.
    if (event->type() == QEvent::Move && watched != m_editor->viewport() && (m_hint || m_actionProblem))
        placeHint(); // a widget that carries the box moved
    if (watched == m_editor->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
            // Returning true keeps the event from the editor. A drag that the box does not take,
            // such as plain text, goes on to the editor, which inserts it as text.
            if (takesDrop(*static_cast<QDropEvent *>(event))) {
                static_cast<QDropEvent *>(event)->acceptProposedAction();
                return true;
            }
            break;
        case QEvent::Drop:
            if (dropFiles(*static_cast<QDropEvent *>(event)))
                return true;
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MessageBox::dragEnterEvent(QDragEnterEvent *event)
{
    if (takesDrop(*event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void MessageBox::dragMoveEvent(QDragMoveEvent *event)
{
    if (takesDrop(*event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void MessageBox::dropEvent(QDropEvent *event)
{
    // The tray takes over only a drop of local files; anything else is ignored, so Qt can offer it
    // to the parent.
    if (!dropFiles(*event))
        event->ignore();
}

void MessageBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor outline = Palette::white100;
    outline.setAlphaF(float(std::clamp(m_outline, 0.0, 1.0))); // an eased value may stray past its ends
    painter.setPen(QPen(outline, 1));
    painter.setBrush(Qt::NoBrush);
    // A 1 px pen is centred on its path, so the half-pixel inset puts the line on whole pixels: in
    // a box 300 wide the path runs from 0.5 to 299.5 and the line stays inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(box, BoxMetrics::radius, BoxMetrics::radius);
}

} // namespace talvo
