/*
 * Builds the panel and its chips and carries out the move. A new job or accounts, a clicked chip
 * and the busy state each run through refresh(), which has TaskPageRules::move work out the chips
 * and the consequence from the job, accounts, models and m_choice, and lets fill() bring the rows
 * in line. Clicks on chips only write m_choice; send() copies it into a MoveTarget, locks the
 * panel and starts sending(), which unlocks it and then shows the failure or emits closed().
 */
#include "ui/pages/task/movepanel.h"

#include "core/platform/error.h"
#include "ui/design/actionrunner.h"
#include "ui/design/centeredflow.h"
#include "ui/design/heading.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/pillbutton.h"
#include "ui/design/plainlabel.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace talvo {

namespace {

constexpr int moveChipHeight = 24;
constexpr int chipPadding = 10;
constexpr int panelInset = 14;
constexpr qreal panelRadius = 16;

QFont chipFont(bool selected)
{
    QFont font = fontFor(FontRole::caption);
    font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
    return font;
}

QLabel *heading(const QString &text, FontRole role, const QColor &colour)
{
    QLabel *label = makePlainLabel(text, fontFor(role), colour);
    markAsHeading(label);
    return label;
}

} // namespace

MoveChip::MoveChip(QWidget *parent)
    : ControlButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

// A click toggles a checkable button by itself, so clicking the chosen chip would clear it.
// setChecked() puts back what the rules say, without emitting clicked.
void MoveChip::update(const TaskPageRules::Move::Chip &chip)
{
    setText(chip.label);
    setChecked(chip.selected);
    setEnabled(chip.enabled);
    m_warning = chip.warning;
    setFont(chipFont(chip.selected));
    updateGeometry();
    QWidget::update();
}

QSize MoveChip::sizeHint() const
{
    // Measured in the bold weight whether chosen or not, so choosing a chip does not widen it and
    // push its neighbours: words 50 wide give 50 + 2 * 10 = 70.
    return {QFontMetrics(chipFont(true)).horizontalAdvance(text()) + 2 * chipPadding, moveChipHeight};
}

void MoveChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = shape.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? Palette::white100 : Palette::white12);
    painter.drawRoundedRect(shape, radius, radius);
    paintFocusRing(painter, QRectF(rect()), radius + 1);
    painter.setOpacity(isEnabled() ? 1.0 : Metrics::disabledOpacity);
    painter.setFont(font());
    // Chosen comes before warning: a chosen chip is filled white, so its words take the on-light
    // colour even when it warns.
    painter.setPen(isChecked() ? Palette::textOnLight : m_warning ? Palette::orange : Palette::text);
    painter.drawText(rect().adjusted(chipPadding, 0, -chipPadding, 0), Qt::AlignCenter | Qt::TextSingleLine, text());
}

MovePanel::MovePanel(const Job &job, QMap<QString, QStringList> models, Move move, QWidget *parent)
    : QWidget(parent)
    , m_job(job)
    , m_models(std::move(models))
    , m_onMove(std::move(move))
{
    m_choice.agent = job.agent;
    setAccessibleName(tr("Move to"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(panelInset, panelInset, panelInset, panelInset);
    column->setSpacing(Metrics::gap);
    column->addWidget(heading(tr("Move to"), FontRole::heading, Palette::text));
    m_agentRow = new QHBoxLayout;
    m_agentRow->setSpacing(Metrics::smallGap);
    column->addLayout(m_agentRow);
    column->addWidget(heading(tr("Account"), FontRole::label, Palette::white55));
    m_accountColumn = new QVBoxLayout;
    m_accountColumn->setSpacing(Metrics::smallGap);
    column->addLayout(m_accountColumn);
    QLabel *note = makePlainLabel(
        tr("Talvo never picks an account past 80% of its 5-hour or weekly limit; one you pick takes the job anyway."),
        fontFor(FontRole::caption), Palette::white50);
    note->setWordWrap(true);
    column->addWidget(note);
    column->addWidget(heading(tr("Model"), FontRole::label, Palette::white55));
    auto *modelChips = new QWidget;
    m_modelRow = new CenteredFlow(Metrics::smallGap, false, modelChips);
    column->addWidget(modelChips);
    m_consequence = makePlainLabel(QString(), fontFor(FontRole::caption), Palette::white75);
    m_consequence->setWordWrap(true);
    column->addWidget(m_consequence);
    m_problem = makePlainLabel(QString(), fontFor(FontRole::caption), Palette::errorText);
    m_problem->setWordWrap(true);
    m_problem->hide();
    column->addWidget(m_problem);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(Metrics::gap);
    m_move = new PillButton(tr("Move"), true);
    m_notNow = new PillButton(tr("Not now"), false, false, true);
    buttons->addWidget(m_move);
    buttons->addWidget(m_notNow);
    buttons->addStretch(1);
    column->addLayout(buttons);

    connect(m_move, &QAbstractButton::clicked, this, &MovePanel::send);
    connect(m_notNow, &QAbstractButton::clicked, this, [this] {
        m_problem->clear();
        m_problem->hide();
        Q_EMIT closed();
    });
    // Needs the rows and labels made above; the accounts are still empty until the first update().
    refresh();
}

void MovePanel::update(const Job &job, const QList<AccountState> &accounts)
{
    m_job = job;
    m_accounts = accounts;
    refresh();
}

void MovePanel::refresh()
{
    const TaskPageRules::Move panel = TaskPageRules::move(m_job, m_accounts, m_models, m_choice);
    fill(m_agentRow, m_agentChips, panel.agents, [this](const QString &agent) {
        // Picking an agent drops the account and model, even when that agent was already chosen,
        // so neither is carried over from another agent's lists.
        m_choice = {agent, std::nullopt, std::nullopt};
        refresh();
    });
    fill(m_accountColumn, m_accountChips, panel.accounts, [this](const QString &account) {
        // An empty id means no particular account and is stored as none, which is also what the
        // move is then sent. The model row does the same.
        m_choice.account = account.isEmpty() ? std::nullopt : std::optional<QString>(account);
        refresh();
    });
    fill(m_modelRow, m_modelChips, panel.models, [this](const QString &model) {
        m_choice.model = model.isEmpty() ? std::nullopt : std::optional<QString>(model);
        refresh();
    });
    m_consequence->setText(panel.consequence);
}

// Reuses chips by id and deletes the leftovers. With a and b held and b, c, b wanted, b is taken
// over, c is made, the second b is skipped, and a, still in `chips`, is deleted. A reused chip
// keeps the connection from when it was made, so `pick` must not capture anything that changes
// between refreshes; the callers' lambdas capture only `this`.
void MovePanel::fill(QLayout *row, QHash<QString, MoveChip *> &chips, const QList<TaskPageRules::Move::Chip> &wanted,
                     std::function<void(const QString &)> pick)
{
    // Deletes the layout items, the last fill's stretch among them, but not the chips, which the
    // hash still holds.
    while (row->count() > 0)
        delete row->takeAt(0);
    QHash<QString, MoveChip *> kept;
    for (const TaskPageRules::Move::Chip &chip : wanted) {
        if (kept.contains(chip.id))
            continue; // an id listed twice is one chip, the first
        MoveChip *view = chips.take(chip.id);
        if (!view) {
            view = new MoveChip;
            connect(view, &QAbstractButton::clicked, this, [pick, id = chip.id] { pick(id); });
        }
        view->update(chip);
        // Must follow view->update(), which sets the enabled state from the rules alone; a move
        // under way locks the chip too.
        view->setEnabled(chip.enabled && !m_busy);
        kept.insert(chip.id, view);
        if (auto *box = qobject_cast<QBoxLayout *>(row))
            box->addWidget(view, 0, Qt::AlignLeft);
        else
            row->addWidget(view);
    }
    qDeleteAll(chips);
    chips = kept;
    if (auto *box = qobject_cast<QHBoxLayout *>(row))
        box->addStretch(1);
}

// Read from the layout because the hash has no order. The closing stretch has no widget, so the
// cast drops it.
QList<MoveChip *> MovePanel::agentChips() const
{
    QList<MoveChip *> chips;
    for (int i = 0; i < m_agentRow->count(); ++i)
        if (auto *chip = qobject_cast<MoveChip *>(m_agentRow->itemAt(i)->widget()))
            chips.append(chip);
    return chips;
}

QList<MoveChip *> MovePanel::accountChips() const
{
    QList<MoveChip *> chips;
    for (int i = 0; i < m_accountColumn->count(); ++i)
        if (auto *chip = qobject_cast<MoveChip *>(m_accountColumn->itemAt(i)->widget()))
            chips.append(chip);
    return chips;
}

QList<MoveChip *> MovePanel::modelChips() const
{
    QList<MoveChip *> chips;
    for (int i = 0; i < m_modelRow->count(); ++i)
        if (auto *chip = qobject_cast<MoveChip *>(m_modelRow->itemAt(i)->widget()))
            chips.append(chip);
    return chips;
}

// m_busy is set before refresh() because fill() reads it to lock the chips, so the choice stays as
// sent until the move ends.
void MovePanel::setBusy(bool busy)
{
    m_busy = busy;
    m_move->setText(busy ? tr("Moving…") : tr("Move"));
    m_move->setEnabled(!busy);
    m_notNow->setEnabled(!busy);
    refresh();
}

void MovePanel::send()
{
    if (m_busy || !m_onMove)
        return;
    setBusy(true);
    // The lambda hands copies to a static coroutine, whose frame then owns them. Were the lambda
    // itself the coroutine, its captures would be gone once the lambda was destroyed.
    runAction(nullptr, nullptr,
              [self = QPointer<MovePanel>(this), move = m_onMove,
               target = MoveTarget{m_choice.agent, m_choice.account, m_choice.model}] {
                  return sending(self, move, target);
              });
}

QCoro::Task<> MovePanel::sending(QPointer<MovePanel> self, Move move, MoveTarget target)
{
    std::optional<QString> failure;
    try {
        co_await move(std::move(target));
    } catch (const Error &error) {
        failure = error.sentence();
    } catch (const std::exception &) {
        failure = tr("The move failed.");
    }
    // The panel may be deleted during the await; the QPointer is then null and the outcome goes
    // unshown.
    if (!self)
        co_return;
    // The panel is unlocked first and closed() comes last, since a slot may delete the panel.
    // After a failure closed() is not emitted and the choice is kept, so Move can be pressed
    // again.
    self->setBusy(false);
    showProblem(*self->m_problem, failure);
    if (!failure)
        Q_EMIT self->closed();
}

void MovePanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::white06);
    painter.drawRoundedRect(QRectF(rect()), panelRadius, panelRadius);
}

} // namespace talvo
