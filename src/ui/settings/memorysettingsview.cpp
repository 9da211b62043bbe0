/*
 * Keeps the page's widgets in step with a MemoryModel it refers to but doesn't own. Each changed
 * signal runs present(), which refills the suggestions and the search row and then calls
 * presentMemories() for the groups. Clicks go the other way, to the model's find, remember,
 * dismiss and remove, and touch no row themselves. m_groups holds the groups of the last pass,
 * which the next one compares with the new list to reuse, delete and order them.
 */
#include "ui/settings/memorysettingsview.h"

#include "core/settings/memorymodel.h"
#include "ui/design/browseropen.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/plainlabel.h"
#include "ui/design/spinner.h"
#include "ui/settings/setabout.h"
#include "ui/settings/setcard.h"
#include "ui/settings/setconfirm.h"
#include "ui/settings/setgroup.h"
#include "ui/settings/setrow.h"
#include "ui/settings/setsectionparts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace talvo {

namespace {

// Text "Use tabs", repo "app" and from "you" give "Use tabs" and, on a second line, "For app ·
// you"; without a repo the second line is just "you".
QString suggestionAbout(const RunnerMemorySuggestion &suggestion)
{
    QString about = suggestion.text + QLatin1Char('\n');
    if (suggestion.repo)
        about += MemorySettingsView::tr("For %1 · ").arg(*suggestion.repo);
    return about + suggestion.from;
}

// The place under the quote is a button when openable() accepts the link and plain text otherwise,
// so a refused link still shows where the quote came from.
QWidget *sourceBlock(const RunnerMemorySuggestion::Source &source, QWidget *parent)
{
    auto *block = new QWidget(parent);
    auto *lines = new QVBoxLayout(block);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(1);
    QLabel *quote = makePlainLabel(QStringLiteral("“") + source.quote + QStringLiteral("”"), fontFor(FontRole::caption),
                                   Palette::white80, block);
    quote->setWordWrap(true);
    lines->addWidget(quote);
    if (const std::optional<QUrl> link = MemorySettingsView::openable(source.link)) {
        auto *place = new QPushButton(source.place, block);
        place->setFlat(true);
        place->setCursor(Qt::PointingHandCursor);
        place->setFont(fontFor(FontRole::caption));
        place->setToolTip(link->toString());
        place->setAccessibleName(source.place);
        place->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0; text-align: left; }")
                                 .arg(Palette::link.name()));
        // The button is the context object, so the connection ends with it; the address is copied
        // because `link` lives only inside this branch.
        QObject::connect(place, &QPushButton::clicked, place, [place, url = *link] { openInBrowser(place, url); });
        lines->addWidget(place, 0, Qt::AlignLeft);
    } else {
        lines->addWidget(new SetAbout(source.place, Palette::textTertiary, block));
    }
    return block;
}

} // namespace

// A file or mail address fails on its scheme, and an http one without a host on the last test.
// sourceBlock() makes its button from this result alone.
std::optional<QUrl> MemorySettingsView::openable(const std::optional<QUrl> &link)
{
    if (!link || !link->isValid())
        return std::nullopt;
    const QString scheme = link->scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || link->host().isEmpty())
        return std::nullopt;
    return link;
}

MemorySettingsView::MemorySettingsView(MemoryModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_suggestions = new SetGroup(tr("Can I remember that?"), std::nullopt, this);
    layout->addWidget(m_suggestions);

    m_find = new SetGroup(std::nullopt,
                          tr("Talvo reads what you said in your conversations and what reviewers wrote on recent "
                             "merged pull requests, and suggests what came up in two places or more. Anything that "
                             "looks like a secret is left out. Nothing is saved until you say Remember."),
                          this);
    auto *controls = new QWidget;
    auto *line = new QHBoxLayout(controls);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    m_spinner = new SpinnerView(16, tr("Loading"), controls);
    m_findButton = makeSetButton(tr("Find"), tr("Find what I keep repeating"), false, controls);
    line->addWidget(m_spinner, 0, Qt::AlignVCenter);
    line->addWidget(m_findButton, 0, Qt::AlignVCenter);
    m_findRow = new SetRow(tr("Find what I keep repeating"), controls);
    m_find->addRow(m_findRow);
    connect(m_findButton, &QPushButton::clicked, this, [this] { m_model.find(); });
    layout->addWidget(m_find);

    m_empty = new SetGroup(std::nullopt, std::nullopt, this);
    m_emptyRow = makeMessageRow(QString());
    m_empty->addRow(m_emptyRow);
    layout->addWidget(m_empty);
    // The groups get a layout of their own, so that a group's index in it can be compared with its
    // index in the wanted order; see the end of presentMemories().
    m_memories = new QVBoxLayout;
    m_memories->setContentsMargins(0, 0, 0, 0);
    m_memories->setSpacing(0);
    layout->addLayout(m_memories);
    layout->addStretch(1);

    connect(&m_model, &MemoryModel::changed, this, &MemorySettingsView::present);
    present();
}

void MemorySettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_model.loader().setShown(true);
}

void MemorySettingsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_model.loader().setShown(false);
}

QStringList MemorySettingsView::groupTitles() const
{
    QStringList titles;
    for (SetGroup *group : m_groups)
        titles.append(group->property("title").toString());
    return titles;
}

// Matches the property presentMemories() sets on each group it makes. A group made during a pass
// isn't found until the pass ends and m_groups is replaced; an unknown title gives null.
SetGroup *MemorySettingsView::memoryGroup(const QString &title) const
{
    for (SetGroup *group : m_groups)
        if (group->property("title").toString() == title)
            return group;
    return nullptr;
}

void MemorySettingsView::present()
{
    const std::optional<RunnerMemoryList> &list = m_model.list();
    const QList<RunnerMemorySuggestion> suggestions = list ? list->suggestions : QList<RunnerMemorySuggestion>();
    m_suggestions->setVisible(!suggestions.isEmpty());
    // The three functions give a row's key, make a row and update a kept one. The counts returned
    // here replace the last ones, and presentMemories() adds its own, so it has to run after this.
    m_changes = m_suggestions->card().setRows<RunnerMemorySuggestion>(
        suggestions, [](const RunnerMemorySuggestion &suggestion) { return suggestion.id; },
        [this](const RunnerMemorySuggestion &suggestion) { return makeSuggestionRow(suggestion); },
        [this](QWidget *row, const RunnerMemorySuggestion &suggestion) {
            // A suggestion's words seldom change: make its row anew in place.
            auto *fresh = makeSuggestionRow(suggestion);
            // The outer widget stays and its content is swapped. A layout item doesn't own its
            // widget, hence two deletes, the widget first because it is reached through the item.
            // The new content is a holder too, but the next update takes it out whole, so holders
            // don't pile up.
            QLayout *inside = row->layout();
            while (QLayoutItem *item = inside->takeAt(0)) {
                delete item->widget();
                delete item;
            }
            inside->addWidget(fresh);
        });

    const bool finding = m_model.isFinding();
    m_find->setProblem(m_model.problem());
    m_findRow->setAbout(m_model.looked());
    m_spinner->setVisible(finding);
    m_findButton->setText(finding ? tr("Looking…") : tr("Find"));
    m_findButton->setEnabled(m_model.canFind());
    presentMemories();
}

void MemorySettingsView::presentMemories()
{
    const std::optional<RunnerMemoryList> &list = m_model.list();
    // Without a list, the message depends on whether there is a runner. With one, the wording for
    // an empty list is set in any case, and the group is hidden below when there are memories.
    if (!list) {
        m_empty->setTitle(std::nullopt);
        m_emptyRow->setLabel(m_model.hasRunner() ? tr("This runner has no memory.")
                                                 : tr("Set the runner's address first."));
    } else {
        m_empty->setTitle(tr("About you"));
        m_emptyRow->setLabel(tr("Nothing remembered yet"));
    }
    m_empty->setVisible(!list || list->memories.isEmpty());

    const QList<MemoryModel::Group> groups = list ? MemoryModel::groups(list->memories) : QList<MemoryModel::Group>();
    // Groups are kept by title in their order; their rows by memory id.
    QList<SetGroup *> next;
    for (const MemoryModel::Group &group : groups) {
        // m_groups is still the last pass's list, so a title seen before gives back its group,
        // rows included.
        SetGroup *kept = memoryGroup(group.title);
        if (!kept) {
            kept = new SetGroup(group.title, std::nullopt, this);
            kept->setProperty("title", group.title);
        }
        next.append(kept);
        const SetCard::Changes changes = kept->card().setRows<RunnerMemory>(
            group.memories, [](const RunnerMemory &memory) { return memory.id; },
            [this](const RunnerMemory &memory) { return makeMemoryRow(memory); },
            [](QWidget *widget, const RunnerMemory &memory) {
                auto *row = static_cast<SetRow *>(widget);
                row->setLabel(memory.title);
                row->setAbout(memory.text + QLatin1Char('\n') + memory.from);
                row->control()->setAccessibleName(tr("Delete %1").arg(memory.title));
                // The Delete button reads these two properties when clicked, so a renamed memory
                // is asked about by its new title without a new connection.
                row->control()->setProperty("memory", memory.id);
                row->control()->setProperty("title", memory.title);
            });
        m_changes.added += changes.added;
        m_changes.updated += changes.updated;
        m_changes.removed += changes.removed;
        m_changes.moved += changes.moved;
    }
    // Deleting a widget also takes it out of its layout, so this comes before the ordering below,
    // which counts on indexes without the groups that went.
    for (SetGroup *group : m_groups)
        if (!next.contains(group))
            delete group;
    // After step i, places 0 to i are right. If the layout has [Work, Home] and [About, Work,
    // Home] is wanted, About has index -1 and goes in at 0; Work and Home are then at 1 and 2 and
    // stay put.
    for (qsizetype i = 0; i < next.size(); ++i) {
        if (m_memories->indexOf(next.at(i)) != i) {
            m_memories->removeWidget(next.at(i));
            m_memories->insertWidget(int(i), next.at(i));
        }
    }
    // Replaced last, since memoryGroup() and the delete loop need the old list.
    m_groups = next;
}

// The holder is there for present(), which empties its layout and refills it when the suggestion
// is updated, while the row's outer widget stays the same.
QWidget *MemorySettingsView::makeSuggestionRow(const RunnerMemorySuggestion &suggestion)
{
    auto *holder = new QWidget;
    auto *holding = new QVBoxLayout(holder);
    holding->setContentsMargins(0, 0, 0, 0);

    auto *controls = new QWidget;
    auto *line = new QHBoxLayout(controls);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    const QString id = suggestion.id;
    QPushButton *notThis =
        makeSetButton(tr("Not this"), tr("Don't remember %1").arg(suggestion.title), false, controls);
    QPushButton *remember = makeSetButton(tr("Remember"), tr("Remember %1").arg(suggestion.title), false, controls);
    line->addWidget(notThis);
    line->addWidget(remember);
    connect(notThis, &QPushButton::clicked, this, [this, id] { m_model.dismiss(id); });
    connect(remember, &QPushButton::clicked, this, [this, id] { m_model.remember(id); });

    auto *row = new SetRow(suggestion.title, controls, std::nullopt, true);
    auto *words = new QWidget(row);
    auto *stack = new QVBoxLayout(words);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    stack->addWidget(new SetAbout(suggestionAbout(suggestion), Palette::textTertiary, words));
    for (const RunnerMemorySuggestion::Source &source : suggestion.sources)
        stack->addWidget(sourceBlock(source, words));

    auto *column = new QWidget;
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    columnLayout->addWidget(row);
    // The words sit below the row, not in it, so they take the row's side and bottom insets
    // themselves; with no top inset they follow straight on.
    words->setContentsMargins(Metrics::setRowInsets.left(), 0, Metrics::setRowInsets.right(),
                              Metrics::setRowInsets.bottom());
    columnLayout->addWidget(words);
    holding->addWidget(column);
    return holder;
}

QWidget *MemorySettingsView::makeMemoryRow(const RunnerMemory &memory)
{
    QPushButton *remove = makeSetButton(tr("Delete"), tr("Delete %1").arg(memory.title), true);
    remove->setProperty("memory", memory.id);
    remove->setProperty("title", memory.title);
    // Captures the button, not the strings: a kept row's id and title are rewritten in
    // presentMemories(), and captured copies would stay as they were when the row was made.
    connect(remove, &QPushButton::clicked, this, [this, remove] {
        confirmDelete(remove->property("memory").toString(), remove->property("title").toString());
    });
    return new SetRow(memory.title, remove, memory.text + QLatin1Char('\n') + memory.from);
}

void MemorySettingsView::confirmDelete(const QString &id, const QString &title)
{
    // If the view is deleted before the user confirms, the QPointer is null and nothing is
    // removed. The id is copied, as the caller's string may be gone by then.
    QPointer<MemorySettingsView> self(this);
    askToConfirm(this, tr("Delete “%1”?").arg(title), tr("Talvo forgets it."), tr("Delete"), [self, id] {
        if (self)
            self->m_model.remove(id);
    });
}

} // namespace talvo
