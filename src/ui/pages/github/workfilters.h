#pragma once

// The filter row above a GitHub board: "Projects" and "Milestones" menus and the repository
// menu, each shown only when its dimension offers two values or more. Every choice is stored
// at once under the group's keys in the settings; the board follows the stored texts.

#include "core/records/github/githubwork.h"

#include <QWidget>

class QMenu;

namespace talvo {

class FilterChip;
class RepoMenu;
class Settings;

class WorkFilters : public QWidget
{
    Q_OBJECT
public:
    struct Keys
    {
        QString projects;
        QString repos;
        QString milestones;
    };

    WorkFilters(Settings &defaults, Keys keys, QWidget *parent = nullptr);

    // The columns before the filters: what the menus offer.
    void setColumns(const QList<GitHubWork::Column> &columns);
    // Shows the stored texts again.
    void refresh();

    FilterChip *projects() const { return m_projects; }
    FilterChip *milestones() const { return m_milestones; }
    RepoMenu *repos() const { return m_repos; }
    // The menu a chip opens, made afresh from the stored text each time it opens.
    QMenu *projectsMenu() const { return m_projectsMenu; }
    QMenu *milestonesMenu() const { return m_milestonesMenu; }

    // Whether any dimension offers a choice: else the row shows nothing.
    static bool offersChoice(const QList<GitHubWork::Column> &columns);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void fillMenu(QMenu *menu, const QString &key, const QStringList &available);
    void showChip(FilterChip *chip, const QString &title, const QString &key, const QStringList &available);

    Settings &m_defaults;
    Keys m_keys;
    QStringList m_availableProjects;
    QStringList m_availableMilestones;
    FilterChip *m_projects;
    FilterChip *m_milestones;
    RepoMenu *m_repos;
    QMenu *m_projectsMenu;
    QMenu *m_milestonesMenu;
};

} // namespace talvo
