/*
 * Keeps three filter choices as encoded text in the settings and shows them as a row of chips.
 * setColumns() brings in the values on offer, and what is drawn comes from comparing them with the
 * stored text. A menu choice only writes its key; Settings::changed for that key then leads to
 * refresh(), which redraws the chips. The project and milestone menus are filled as they open, so
 * refresh() leaves them alone.
 */
#include "ui/pages/github/workfilters.h"

#include "core/platform/settings.h"
#include "core/records/github/githubfilter.h"
#include "ui/pages/github/filterchip.h"
#include "ui/pages/github/repomenu.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>

namespace talvo {

namespace {

// A menu's words are read for "&" shortcuts: a value's own "&" is doubled to show as one.
QString menuText(const QString &value)
{
    // The copy is there because replace() edits in place: "R&D" becomes "R&&D" for the menu, while
    // the caller's value stays as it is stored.
    QString text = value;
    return text.replace(u'&', QStringLiteral("&&"));
}

} // namespace

// The limit of two matches the one in showChip() and refresh(); a change to one must be made in
// all three, or the answer and the visible chips disagree.
bool WorkFilters::offersChoice(const QList<GitHubWork::Column> &columns)
{
    return GitHubFilter::projects(columns).size() >= 2 || GitHubFilter::repos(columns).size() >= 2
        || GitHubFilter::milestones(columns).size() >= 2;
}

// m_defaults and m_keys are declared before m_repos, so both are set by the time the two functions
// given to RepoMenu can run.
WorkFilters::WorkFilters(Settings &defaults, Keys keys, QWidget *parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_keys(std::move(keys))
    , m_projects(new FilterChip(tr("Projects"), this))
    , m_milestones(new FilterChip(tr("Milestones"), this))
    , m_repos(new RepoMenu([this] { return m_defaults.stringValue(m_keys.repos); },
                           [this](const QString &stored) { m_defaults.setValue(m_keys.repos, stored); }, this))
    , m_projectsMenu(new QMenu(this))
    , m_milestonesMenu(new QMenu(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(m_projects);
    row->addWidget(m_milestones);
    row->addWidget(m_repos);
    row->addStretch(1);
    // The menu opens 4 pixels below the chip's bottom edge. popup() returns at once, where exec()
    // would wait for a choice.
    const auto popUp = [](FilterChip *chip, QMenu *menu) {
        connect(chip, &FilterChip::clicked, menu,
                [chip, menu] { menu->popup(chip->mapToGlobal(QPoint(0, chip->height() + 4))); });
    };
    popUp(m_projects, m_projectsMenu);
    popUp(m_milestones, m_milestonesMenu);
    connect(m_projectsMenu, &QMenu::aboutToShow, this,
            [this] { fillMenu(m_projectsMenu, m_keys.projects, m_availableProjects); });
    connect(m_milestonesMenu, &QMenu::aboutToShow, this,
            [this] { fillMenu(m_milestonesMenu, m_keys.milestones, m_availableMilestones); });
    connect(&m_defaults, &Settings::changed, this, [this](const QString &key) {
        if (key == m_keys.projects || key == m_keys.repos || key == m_keys.milestones)
            refresh();
    });
}

void WorkFilters::setColumns(const QList<GitHubWork::Column> &columns)
{
    m_availableProjects = GitHubFilter::projects(columns);
    m_availableMilestones = GitHubFilter::milestones(columns);
    // The names go in before refresh(), which counts them to decide whether the repository menu
    // shows.
    m_repos->setNames(GitHubFilter::repos(columns));
    refresh();
}

void WorkFilters::refresh()
{
    showChip(m_projects, tr("Projects"), m_keys.projects, m_availableProjects);
    showChip(m_milestones, tr("Milestones"), m_keys.milestones, m_availableMilestones);
    m_repos->setVisible(m_repos->names().size() >= 2);
    m_repos->refresh();
}

void WorkFilters::showChip(FilterChip *chip, const QString &title, const QString &key, const QStringList &available)
{
    const QString stored = m_defaults.stringValue(key);
    const QString label = GitHubFilter::selectionLabel(title, stored, available);
    // Stored values that are no longer offered don't count. With A and B on offer, a stored A and
    // X leaves only A; a stored X alone leaves nothing, which is treated like a full selection.
    QSet<QString> effective;
    for (const QString &value : GitHubFilter::decodeSelection(stored)) {
        if (available.contains(value))
            effective.insert(value);
    }
    chip->setShown(label, effective.isEmpty() || effective.size() == available.size());
    chip->setVisible(available.size() >= 2);
}

void WorkFilters::fillMenu(QMenu *menu, const QString &key, const QStringList &available)
{
    // clear() also deletes the actions the menu owns, and their connections go with them, so no
    // handler from an earlier opening remains.
    menu->clear();
    const QSet<QString> chosen = GitHubFilter::decodeSelection(m_defaults.stringValue(key));
    QSet<QString> effective;
    for (const QString &value : available) {
        if (chosen.contains(value))
            effective.insert(value);
    }
    // Choosing nothing and choosing every offered value look the same: with A and B both stored,
    // "All" is ticked and neither A nor B is.
    const bool all = effective.isEmpty() || effective.size() == available.size();
    QAction *everything = menu->addAction(tr("All"));
    everything->setCheckable(true);
    everything->setChecked(all);
    connect(everything, &QAction::triggered, this, [this, key] { m_defaults.setValue(key, QString()); });
    menu->addSeparator();
    for (const QString &value : available) {
        QAction *action = menu->addAction(menuText(value));
        action->setCheckable(true);
        action->setChecked(!all && effective.contains(value));
        // The choice starts from the selection the menu was drawn with.
        connect(action, &QAction::triggered, this, [this, key, value, chosen, available] {
            // The captured set is const in here, so toggling needs a copy. It is the whole stored
            // set, so values not on offer also reach toggleSelection().
            QSet<QString> selection = chosen;
            GitHubFilter::toggleSelection(value, selection, available);
            m_defaults.setValue(key, GitHubFilter::encodeSelection(selection));
        });
    }
}

// An accepted press stops here; ignored, it would go on to the parent widget.
void WorkFilters::mousePressEvent(QMouseEvent *event) { event->accept(); }

} // namespace talvo
