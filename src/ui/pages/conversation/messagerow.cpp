/*
 * Builds one turn of a conversation as a vertical stack of widgets and decides, for each new
 * content, how little of that stack to touch. setContent tries the cheapest way first: nothing
 * when the content is equal, setSteps and setStreamed when just the progress part differs, cards
 * refreshed in place when just their artifacts differ, and otherwise a teardown followed by
 * build(). Each comparison is made against m_content, so it has to mirror what is on screen. The
 * pointers to steps, stream, chips and cards refer to child widgets, so a teardown must reset them
 * together with the layout.
 */
#include "ui/pages/conversation/messagerow.h"

#include "core/records/conversation/saidmarkdown.h"
#include "ui/design/arrivingsaid.h"
#include "ui/design/artifactcard.h"
#include "ui/design/bubblelayout.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/plainlabel.h"
#include "ui/design/saidtext.h"
#include "ui/design/showntask.h"
#include "ui/design/styledmarkdown.h"
#include "ui/design/talvomark.h"
#include "ui/design/textblock.h"
#include "ui/design/textbutton.h"
#include "ui/design/threadtask.h"
#include "ui/pages/conversation/streaminganswer.h"
#include "ui/pages/conversation/toolsteps.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

namespace talvo {

namespace {

// Other gaps are derived from these by subtraction and move with them: the date stands 15 - 9 = 6
// below the user's words but 12 - 9 = 3 below Talvo's.
constexpr int userSpacing = 15;
constexpr int talvoSpacing = 12;

QLabel *messageLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
{
    return makePlainLabel(text, font, colour, parent);
}

// The user's words on a rounded fill.
class Bubble : public QWidget
{
public:
    Bubble(const QString &text, QWidget *parent)
        : QWidget(parent)
        , m_said(new SaidText(text, Palette::text, true, this))
    {
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(Metrics::bubbleInsets);
        box->addWidget(m_said);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), Metrics::bubbleRadius, Metrics::bubbleRadius);
        painter.fillPath(shape, Palette::white12);
    }

private:
    SaidText *m_said;
};

} // namespace

// The artifacts of the row's cards, in the order build() makes them.
QList<MessageRow::Artifact> MessageRow::cardArtifacts(const Content &content)
{
    // setContent uses positions in this list as indices into m_cards, so an order that differs
    // from build() would put an artifact into another one's card.
    QList<Artifact> all = content.artifacts;
    for (const TaskGroup &group : content.tasks) {
        all += group.task.artifacts;
        for (const FollowUp &followUp : group.followUps)
            all += followUp.task.artifacts;
    }
    return all;
}

// Blanks every list that cardArtifacts gathers, on a copy taken by value, so that two contents
// compare equal when they differ in nothing but artifacts. A new place for artifacts has to be
// added to both functions.
MessageRow::Content MessageRow::withoutArtifacts(Content content)
{
    content.artifacts.clear();
    for (TaskGroup &group : content.tasks) {
        group.task.artifacts.clear();
        for (FollowUp &followUp : group.followUps)
            followUp.task.artifacts.clear();
    }
    return content;
}

MessageRow::MessageRow(Content content, Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_content(std::move(content))
    , m_actions(std::move(actions))
    , m_column(new QVBoxLayout(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    build();
    // Without loadJobs m_loadingJobs stays null, which is why its other uses check it first.
    if (m_actions.loadJobs) {
        m_loadingJobs = new ShownTask(
            this,
            [this](CancellationToken cancel) {
                // The list is read from m_content when the fetch starts, not captured here, so a
                // restart picks up the list setContent has just stored. A turn without a list asks
                // with an empty one.
                return m_actions.loadJobs(m_content.row.turn.jobs.value_or(QList<QString>()), std::move(cancel));
            },
            QStringLiteral("fetching a turn's tasks failed: "));
    }
}

void MessageRow::setContent(Content content)
{
    if (content == m_content)
        return;
    // The new content with the old steps and stream put into it: if that equals the old content,
    // those two fields are the only difference.
    Content same = content;
    same.steps = m_content.steps;
    same.streamed = m_content.streamed;
    if (same == m_content) {
        // Through setSteps: steps that went must take their list, summary and all, with them.
        setSteps(content.steps, content.streamed.has_value());
        setStreamed(content.streamed);
        return;
    }
    // Each showing of the row fetches its missing tasks, and so does a change of the list.
    if (m_loadingJobs && content.row.turn.jobs != m_content.row.turn.jobs) {
        // Stored before the restart because the fetch reads its list from m_content. It also
        // removes this difference from the comparison below, so a changed list of jobs does not by
        // itself rebuild the row.
        m_content.row.turn.jobs = content.row.turn.jobs;
        m_loadingJobs->restart();
    }
    // A record looked up or no longer kept changes its card in place: a live preview keeps its page.
    const QList<Artifact> cards = cardArtifacts(content);
    const QList<Artifact> held = cardArtifacts(m_content);
    const auto sameRef = [](const Artifact &a, const Artifact &b) { return a.ref == b.ref; };
    // Refs must match one for one and in order. With cards A and B, news that B is gone updates
    // the second card, while B, A or an added C falls through to the rebuild. The size check
    // guards the indexing of m_cards. Steps or a stream that changed together with an artifact
    // also lead to a rebuild, because withoutArtifacts keeps them.
    if (cards.size() == m_cards.size() && std::equal(cards.cbegin(), cards.cend(), held.cbegin(), held.cend(), sameRef)
        && withoutArtifacts(content) == withoutArtifacts(m_content)) {
        m_content = std::move(content);
        for (qsizetype i = 0; i < cards.size(); ++i)
            m_cards[i]->setArtifact(cards[i].artifact, cards[i].gone, cards[i].agent);
        return;
    }
    m_content = std::move(content);
    // The steps widget leaves m_progressBox before the loop below deletes that box, or it would be
    // deleted with it and forget whether it is open. Until build() runs it has no parent, and
    // m_steps alone leads to it again.
    ToolSteps *kept = m_steps;
    if (kept)
        kept->setParent(nullptr);
    m_steps = nullptr;
    m_streaming = nullptr;
    m_chips.clear();
    m_cards.clear();
    // takeAt gives up the item but leaves its widget alive, so both are deleted. For a spacer
    // widget() is null and the first delete does nothing. The streaming answer goes with the
    // progress box, its parent.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Put back before build(), whose call of setSteps then adopts this widget instead of making a
    // new one.
    m_steps = kept;
    build();
}

int MessageRow::topPadding(const ChatRuns::Row &row, bool first)
{
    // The first row gets no padding, whatever its run. Otherwise a row that continues a run sits
    // closer to the one before: 4 instead of 24 for the user, 12 instead of 16 for Talvo.
    if (first)
        return 0;
    const bool user = row.turn.who == Turn::Who::user;
    if (row.continues)
        return user ? 4 : 12;
    return user ? 24 : 16;
}

QString MessageRow::spokenWords(const Turn &turn, const QString &dateLine)
{
    const QString who = turn.who == Turn::Who::user ? tr("You") : tr("Talvo");
    if (turn.text.isEmpty())
        return tr("%1, %2", "who said a turn, when").arg(who, dateLine);
    // One arg() call with all three values fills the places in a single pass, so a "%1" within the
    // turn's own words stays as it is.
    return tr("%1, %2: %3", "who said a turn, when, then its words").arg(who, dateLine, turn.text);
}

void MessageRow::add(QWidget *element, int gap, Qt::Alignment alignment)
{
    // The column's own spacing is 0, so these spacers make the whole distance between elements.
    // The top element gets none, as topPadding already sets the space above it.
    if (m_column->count() > 0)
        m_column->addSpacing(gap);
    m_column->addWidget(element, 0, alignment);
    showNow(element);
}

void MessageRow::showNow(QWidget *element) const
{
    // A layout shows a child added to a shown widget only on the next turn of the event loop,
    // and counts it as empty until then: the row measured at once would come out too short.
    if (isVisible())
        element->show();
}

void MessageRow::build()
{
    const Turn &turn = m_content.row.turn;
    const bool user = turn.who == Turn::Who::user;
    const int spacing = user ? userSpacing : talvoSpacing;
    m_column->setContentsMargins(0, topPadding(m_content.row, m_content.first), 0, 0);
    m_column->setSpacing(0);
    const Qt::Alignment side = user ? Qt::AlignRight : Qt::AlignLeft;

    if (user) {
        auto *bubbleRow = new QWidget(this);
        bubbleRow->setObjectName(QStringLiteral("bubble"));
        auto *bubbleLayout = new BubbleLayout(bubbleRow);
        bubbleLayout->addWidget(new Bubble(turn.text, bubbleRow));
        add(bubbleRow, spacing);
        if (m_content.echoProblem) {
            QLabel *note = messageLabel(tr("Didn't reach Talvo: %1").arg(*m_content.echoProblem),
                                        fontFor(FontRole::caption), Palette::errorText, this);
            note->setObjectName(QStringLiteral("note"));
            note->setWordWrap(true);
            note->setAlignment(Qt::AlignRight);
            add(note, spacing - 9);
            auto *buttons = new QWidget(this);
            auto *row = new QHBoxLayout(buttons);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(16);
            auto *retry = new TextButton(tr("Try again"), fontFor(FontRole::label), Palette::text, buttons);
            retry->setObjectName(QStringLiteral("retry"));
            auto *edit = new TextButton(tr("Edit"), fontFor(FontRole::label), Palette::text, buttons);
            edit->setObjectName(QStringLiteral("edit"));
            // Calling an empty std::function throws, so both buttons check for their action when
            // clicked.
            connect(retry, &TextButton::clicked, this, [this] {
                if (m_actions.retry)
                    m_actions.retry();
            });
            connect(edit, &TextButton::clicked, this, [this] {
                if (m_actions.edit)
                    m_actions.edit();
            });
            row->addWidget(retry);
            row->addWidget(edit);
            buttons->setObjectName(QStringLiteral("actions"));
            add(buttons, spacing, Qt::AlignRight);
        }
    } else {
        if (!m_content.row.continues) {
            auto *mark = new TalvoMark(22, this);
            mark->setObjectName(QStringLiteral("mark"));
            add(mark, spacing, Qt::AlignLeft);
        }
        // The first words under the mark stand 12 - 4 = 8 below it. The details take this gap when
        // the turn has no text, and the ordinary 12 otherwise.
        const int afterMark = m_content.row.continues ? spacing : spacing - 4;
        if (!turn.text.isEmpty()) {
            auto *said = new ArrivingSaid(turn.text, Palette::white80, m_content.arrived, this);
            said->setObjectName(QStringLiteral("said"));
            add(said, afterMark);
        }
        if (saidMarkdown(turn)) {
            auto *details = new TextBlock(this);
            details->setObjectName(QStringLiteral("details"));
            details->setFont(fontFor(FontRole::reading));
            details->setColor(Palette::white80);
            details->setLineSpacing(Metrics::lineSpacing);
            details->setSelectable(true);
            details->setStyledText(styledMarkdown(*turn.details, fontFor(FontRole::inlineCode)));
            add(details, turn.text.isEmpty() ? afterMark : spacing);
        }
    }

    // The steps and the streaming answer come and go; their gap goes with them.
    m_progressGap = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_column->addItem(m_progressGap);
    m_progressBox = new QWidget(this);
    m_progress = new QVBoxLayout(m_progressBox);
    m_progress->setContentsMargins(0, 0, 0, 0);
    m_progress->setSpacing(talvoSpacing);
    m_column->addWidget(m_progressBox);
    showNow(m_progressBox);
    setSteps(m_content.steps, m_content.streamed.has_value());
    setStreamed(m_content.streamed);

    for (const Artifact &artifact : std::as_const(m_content.artifacts))
        addCard(artifact, spacing);
    for (const TaskGroup &group : std::as_const(m_content.tasks)) {
        addTask(group.task, spacing);
        for (const FollowUp &followUp : group.followUps) {
            QLabel *note = messageLabel(followUp.note, fontFor(FontRole::body), Palette::textTertiary, this);
            note->setObjectName(QStringLiteral("followUp"));
            note->setWordWrap(true);
            add(note, spacing);
            addTask(followUp.task, spacing);
        }
    }

    if (m_content.row.endsRun) {
        QFont font = fontFor(FontRole::caption);
        font.setPixelSize(11);
        QLabel *date = messageLabel(m_content.dateLine, font, Palette::textTertiary, this);
        date->setObjectName(QStringLiteral("date"));
        add(date, spacing - 9, side);
    }
}

void MessageRow::followProgress()
{
    const bool shown = m_steps || m_streaming;
    m_progressBox->setVisible(shown);
    // With nothing above, the gap is item 0 and the box item 1, and the gap stays 0. With a single
    // element above, the box is item 2 and the gap becomes 12.
    m_progressGap->changeSize(0, shown && m_column->indexOf(m_progressBox) > 1 ? talvoSpacing : 0, QSizePolicy::Minimum,
                              QSizePolicy::Fixed);
    // A spacer's changeSize does not make the layout measure again: invalidate() drops its cached
    // sizes, and updateGeometry() has the row's parent ask for its size anew.
    m_column->invalidate();
    updateGeometry();
}

void MessageRow::addTask(const Task &task, int gap)
{
    // Copied because the callbacks run long after the reference to the task has ended. openJob is
    // checked at the click, but stopJob here: without it the chip receives an empty function.
    const QString id = task.job.id;
    auto *chip = new ThreadTask(
        task.job, task.account, task.on,
        [this, id] {
            if (m_actions.openJob)
                m_actions.openJob(id);
        },
        m_actions.stopJob ? std::function<void()>([this, id] { m_actions.stopJob(id); }) : std::function<void()>(),
        this);
    chip->setObjectName(QStringLiteral("chip"));
    if (m_ground)
        chip->setGround(m_ground);
    m_chips.append(chip);
    add(chip, gap);
    for (const Artifact &artifact : task.artifacts)
        addCard(artifact, gap);
}

ArtifactCard *MessageRow::addCard(const Artifact &artifact, int gap)
{
    auto *card = new ArtifactCard(artifact.ref, artifact.artifact, artifact.gone, artifact.agent, this);
    if (m_actions.lookUpArtifact)
        card->lookUpWhileShown(m_actions.lookUpArtifact);
    // Appended in the order of creation, which setContent relies on when it indexes m_cards.
    m_cards.append(card);
    add(card, gap);
    return card;
}

void MessageRow::setGround(Ground ground)
{
    // Kept as well as passed on, since chips and steps made later take their ground from m_ground.
    m_ground = std::move(ground);
    for (ThreadTask *chip : std::as_const(m_chips))
        chip->setGround(m_ground);
    if (m_steps)
        m_steps->setGround(m_ground);
}

void MessageRow::setSteps(const QList<TurnStep> &steps, bool words)
{
    m_content.steps = steps;
    if (steps.isEmpty()) {
        // After a rebuild has detached the widget it has no parent, so this delete is then the
        // only thing that frees it.
        delete m_steps;
        m_steps = nullptr;
    } else if (m_steps) {
        m_steps->setSteps(steps, words);
        // True after a rebuild, when the kept widget has to move into the new box. Position 0
        // keeps the steps above the streaming answer, and show() is needed because setParent hides
        // a widget.
        if (m_steps->parentWidget() != m_progressBox) {
            m_steps->setParent(m_progressBox);
            m_progress->insertWidget(0, m_steps);
            m_steps->show();
        }
    } else {
        m_steps = new ToolSteps(steps, words, m_progressBox);
        m_steps->setObjectName(QStringLiteral("steps"));
        if (m_ground)
            m_steps->setGround(m_ground);
        m_progress->insertWidget(0, m_steps);
        showNow(m_steps);
    }
    followProgress();
}

void MessageRow::setStreamed(const std::optional<ConversationState::Streamed> &streamed)
{
    m_content.streamed = streamed;
    // The steps also depend on whether words are streaming, so they are told when a stream begins
    // or ends even though the list is the same.
    if (m_steps)
        m_steps->setSteps(m_content.steps, streamed.has_value());
    if (!streamed) {
        delete m_streaming;
        m_streaming = nullptr;
    } else if (m_streaming) {
        m_streaming->setStreamed(*streamed);
    } else {
        m_streaming = new StreamingAnswer(*streamed, m_progressBox);
        m_streaming->setObjectName(QStringLiteral("streaming"));
        m_progress->addWidget(m_streaming);
        showNow(m_streaming);
    }
    followProgress();
}

bool MessageRow::isFetching() const
{
    return (m_loadingJobs && m_loadingJobs->isRunning())
        || std::any_of(m_cards.cbegin(), m_cards.cend(), [](const ArtifactCard *card) { return card->isLookingUp(); });
}

QStringList MessageRow::elementNames() const
{
    QStringList names;
    for (int i = 0; i < m_column->count(); ++i) {
        QLayoutItem *item = m_column->itemAt(i);
        QWidget *widget = item->widget();
        // The box has no name of its own and is replaced by the names of what it holds. "Try
        // again" and "Edit" share one widget and so appear as the single name "actions".
        if (widget == m_progressBox) {
            for (int j = 0; j < m_progress->count(); ++j)
                names.append(m_progress->itemAt(j)->widget()->objectName());
        } else if (widget && !widget->isHidden() && !widget->objectName().isEmpty()) {
            names.append(widget->objectName());
        }
    }
    return names;
}

int MessageRow::heightForWidth(int width) const
{
    // A layout without an element that wraps has no height for a width: its hint holds then.
    const int height = m_column->totalHeightForWidth(width);
    return height >= 0 ? height : m_column->totalSizeHint().height();
}

QSize MessageRow::sizeHint() const
{
    // The hint uses a fixed width, so the height it gives does not depend on how wide the row
    // happens to be.
    const int width = Metrics::sessionColumnWidth;
    return {width, heightForWidth(width)};
}

} // namespace talvo
