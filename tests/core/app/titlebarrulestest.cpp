/*
 * Checks three rules of the window: the crumb title of each kind of step, which rename the title
 * bar takes up, and which page a step opens. They are plain functions from the step or the shown
 * ids to a value, so each test is a table with one loop.
 */
#include "core/app/titlebarrules.h"
#include "core/app/pagefor.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

using Step = WindowStep;

TEST(TitleBarRules, EachStepHasItsCrumbTitle)
{
    struct Case
    {
        Step step;
        std::optional<QString> jobTitle;
        std::optional<QString> conversation;
        QString title;
        std::optional<QString> sphereName = std::nullopt; // what the workspace page shows
    };
    // A step carries ids while titles come in beside it, so a missing title needs a fallback:
    // "Task" for a job, "Talvo" for a talk, the step's own name for a sphere. A session stays
    // "Session" even when the job's title is known.
    const QList<Case> cases{
        {Step::groupOf({WorkType::Kind::review, {}}), {}, {}, u"Review PR"_qs},
        {Step::groupOf({WorkType::Kind::issues, {}}), {}, {}, u"Issues"_qs},
        {Step::groupOf({WorkType::Kind::tasks, {}}), {}, {}, u"Tasks"_qs},
        {Step::groupOf({WorkType::Kind::routines, {}}), {}, {}, u"Routines"_qs},
        {Step::groupOf(WorkType::teammate(u"ada"_qs)), {}, {}, u"ada"_qs},
        {Step::job(u"j1"_qs), u"Fix the upload"_qs, {}, u"Fix the upload"_qs},
        {Step::job(u"gone"_qs), {}, {}, u"Task"_qs}, // the feed dropped it
        {Step::session(u"j1"_qs), u"Fix the upload"_qs, {}, u"Session"_qs},
        {Step::settings(SettingsPage::sphere), {}, {}, u"Talvosphere"_qs},
        {Step::settings(SettingsPage::remote), {}, {}, u"Remote access"_qs},
        {Step::sphereSettings(u"Acme"_qs), {}, {}, u"Acme settings"_qs},
        {Step::sphereSettings(u"Acme"_qs), {}, {}, u"Acme Two settings"_qs, u"Acme Two"_qs}, // renamed since
        {Step::knowledge(u"Acme"_qs, true), {}, {}, u"Knowledge"_qs},
        {Step::archived(), {}, {}, u"Archived"_qs},
        {Step::talk(), {}, u"New conversation"_qs, u"New conversation"_qs},
        {Step::talk(), {}, u"Release notes"_qs, u"Release notes"_qs},
        {Step::talk(), {}, {}, u"Talvo"_qs}, // the list not served yet
    };
    for (const Case &c : cases)
        EXPECT_EQ(crumbTitle(c.step, c.jobTitle, c.conversation, c.sphereName), c.title) << c.title.toStdString();
}

TEST(TitleBarRules, TheBarRenamesOnlyWhatItShowsAndOnlyARenameStartedThere)
{
    using Renaming = ChatState::Renaming;
    // The target carries the bare id, while the rename that leads to it names the task as
    // "runner/j1".
    const RenameTarget task{RenameTarget::Kind::task, u"j1"_qs, u"Task name"_qs, 60};
    const RenameTarget conversation{RenameTarget::Kind::conversation, u"c1"_qs, u"Conversation name"_qs, 100};
    struct Case
    {
        const char *name;
        // Its flag is true for a rename started in the title bar. job and conversation are what
        // the bar shows at that moment.
        std::optional<Renaming> renaming;
        std::optional<QString> job;
        std::optional<QString> conversation;
        std::optional<RenameTarget> target;
    };
    // A match needs both the flag and the id. A shown j1 is compared as "runner/j1", so the bare
    // "j1" fails, while a conversation's id is compared as it stands.
    const QList<Case> cases{
        {"the shown task", Renaming{u"runner/j1"_qs, true}, u"j1"_qs, {}, task},
        {"started in the sidebar", Renaming{u"runner/j1"_qs, false}, u"j1"_qs, {}, {}},
        {"another task", Renaming{u"runner/j2"_qs, true}, u"j1"_qs, {}, {}},
        {"the job id bare", Renaming{u"j1"_qs, true}, u"j1"_qs, {}, {}},
        {"a task the feed dropped", Renaming{u"runner/j1"_qs, true}, {}, {}, {}},
        {"the shown conversation", Renaming{u"c1"_qs, true}, {}, u"c1"_qs, conversation},
        {"another conversation", Renaming{u"c2"_qs, true}, {}, u"c1"_qs, {}},
        {"no rename", {}, u"j1"_qs, {}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(renameTarget(c.renaming, c.job, c.conversation), c.target) << c.name;
}

TEST(PageFor, ListsAndTasksTakeTheKeysPagesWithFieldsDoNot)
{
    using Page = PageChoice::Page;
    struct Case
    {
        Step step;
        PageChoice choice;
    };
    // The flag beside the page says whether it takes the keys. The conversation and the general
    // settings say no; a sphere's settings say yes, as the lists do.
    const QList<Case> cases{
        {Step::groupOf({}), {Page::group, true}},
        {Step::archived(), {Page::archive, true}},
        {Step::job(u"a"_qs), {Page::job, true}},
        {Step::session(u"a"_qs), {Page::session, true}},
        {Step::talk(), {Page::conversation, false}},
        {Step::settings(SettingsPage::about), {Page::settings, false}},
        {Step::sphereSettings(u"acme"_qs), {Page::sphereSettings, true}},
        {Step::knowledge(u"acme"_qs, false), {Page::knowledge, true}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pageFor(c.step), c.choice) << int(c.step.kind);
}

} // namespace
} // namespace talvo
