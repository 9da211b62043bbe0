/*
 * Rules for turning a GitHub snapshot into what the user sees are checked here: one-line texts,
 * links, columns, notes, item wording, filters and elapsed times. Small builders make items that
 * share a repository and number, so the expected sentences can be written out in full. Lists and
 * columns are flattened to short strings before comparing, which makes both membership and order
 * visible in one check. The filter tests work on columns built by hand, apart from the grouping
 * that makes them from a snapshot.
 */
#include "core/records/github/githubfilter.h"
#include "core/records/github/githubwork.h"
#include "core/records/taskfacts.h"
#include "core/records/worklist.h"

#include <gtest/gtest.h>

#include <limits>

namespace talvo {
namespace {

using namespace Qt::Literals::StringLiterals;
using Item = GitHubWork::Item;
using List = Item::List;
using Column = GitHubWork::Column;

const WorkType reviewWork{WorkType::Kind::review, {}};
const WorkType issuesWork{WorkType::Kind::issues, {}};

// Times lie on one day between 10:00 and 10:59, so a higher minute means a newer item; without one
// the item has no date. The fixed repository and number are what later expectations such as
// "rocket #42" rest on.
Item item(const QString &id, List list, std::optional<int> minute = std::nullopt)
{
    Item made;
    made.id = id;
    made.list = list;
    made.repo = u"acme/rocket"_s;
    made.number = 42;
    made.title = u"Title "_s + id;
    made.url = u"https://github.com/acme/rocket/pull/42"_s;
    if (minute)
        made.updated = QDateTime(QDate(2026, 12, 1), QTime(10, *minute), Qt::UTC);
    return made;
}

// The parameters run column first, project second, while Board takes the project first; swapping
// them would compile, as both are optional texts.
Item onBoard(Item base, std::optional<QString> column, std::optional<QString> project = std::nullopt)
{
    base.board = Item::Board{std::move(project), std::move(column)};
    return base;
}

QStringList idsOf(const QList<Item> &items)
{
    QStringList ids;
    for (const Item &i : items)
        ids << i.id;
    return ids;
}

QStringList columnIds(const QList<Column> &columns)
{
    QStringList ids;
    for (const Column &c : columns)
        ids << c.project.value_or(u"-"_s) + u'/' + c.name.value_or(u"-"_s) + u':' + idsOf(c.items).join(u',');
    return ids;
}

TEST(GitHubOneLine, FoldsBreaksAndFormatsAndCutsPastTwoHundredCharacters)
{
    // Three emoji held together by two joiners: one character to the reader, but 3 × 2 + 2 = 8
    // UTF-16 units. A cut that counted units would split it.
    const QString family = u"👨\u200D👩\u200D👧"_s;
    const QString accented = u"e\u0301"_s; // e and a combining acute: one character
    // The limit counts whole characters: 200 accented letters take 400 units and stay, while 201
    // families become 199 and an ellipsis, 200 characters in all. The joiner must survive although
    // the right-to-left override, also a format character, becomes a space.
    const struct
    {
        const char *name;
        QString text;
        QString oneLine;
    } cases[] = {
        {"breaks and tabs", u"  Fix\tthe\r\nbuild \u2028now  "_s, u"Fix the build now"_s},
        {"a right-to-left override", u"abc\u202Egpj.exe"_s, u"abc gpj.exe"_s},
        {"a no-break space stays", u"a\u00A0b"_s, u"a\u00A0b"_s},
        {"a joined emoji stays whole", family + u" ok"_s, family + u" ok"_s},
        {"exactly 200 stays", accented.repeated(200), accented.repeated(200)},
        {"201 is cut to 199 and an ellipsis", family.repeated(201), family.repeated(199) + u"…"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GitHubWork::oneLine(c.text), c.oneLine);
    }
}

TEST(GitHubWebURL, OpensOnlyHttpsLinksOnGitHubsOwnHost)
{
    const struct
    {
        QString text;
        bool opens;
    } cases[] = {
        {u"https://github.com/acme/rocket/pull/1?x=1#c"_s, true},
        {u"https://GITHUB.COM/x"_s, true},
        {u"HTTPS://github.com/x"_s, false},
        {u"http://github.com/x"_s, false},
        {u" https://github.com/x"_s, false},
        {u"https://github.com@evil.com"_s, false},
        {u"https://evil.com\\@github.com"_s, false},
        {u"https://user:pw@github.com/x"_s, false},
        {u"https://github.com:8443/x"_s, false},
        {u"https://gist.github.com/x"_s, false},
        {u"https://evil.com/github.com"_s, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // No value means the link isn't opened, so the host is looked at only when there is one.
        const std::optional<QUrl> url = GitHubWork::webURL(c.text);
        EXPECT_EQ(url.has_value(), c.opens);
        if (url) {
            EXPECT_EQ(url->host().toLower(), u"github.com"_s);
        }
    }
}

TEST(GitHubColumns, GroupByBoardInTheBoardsOrder)
{
    // Each item stands for one rule: a missing date, a linked job, names that differ by case, a
    // project without a column, a blank column name, another list, and an item put off. The
    // minutes set the order the expectations follow, newest first.
    GitHubWork work;
    work.items = {
        onBoard(item(u"late"_s, List::reviews, 50), u"Backlog"_s, u"Roadmap"_s),
        item(u"nodate"_s, List::reviews),
        onBoard(item(u"job"_s, List::reviews, 40), u"Todo"_s),
        onBoard(item(u"upper"_s, List::mine, 30), u"In Progress"_s, u"Roadmap"_s),
        onBoard(item(u"lower"_s, List::reviews, 30), u"in progress"_s, u"Roadmap"_s),
        onBoard(item(u"projectOnly"_s, List::reviews, 20), std::nullopt, u"Roadmap"_s),
        onBoard(item(u"blank"_s, List::reviews, 10), u" \t "_s),
        onBoard(item(u"other"_s, List::reviews, 5), u"Zeta"_s),
        onBoard(item(u"alpha"_s, List::reviews, 5), u"alpha"_s),
        item(u"assigned"_s, List::assigned, 59),
        item(u"putOff"_s, List::reviews, 58),
    };
    // Index 2 is the item called "job", so its place in the list above matters. An item with a
    // linked job disappears from the lists and columns, although its date would place it second.
    work.items[2].job = u"j1"_s;
    const QSet<QString> later{u"putOff"_s};

    // Equal times keep the snapshot's order; no date is the earliest.
    EXPECT_EQ(idsOf(work.itemsFor(reviewWork, later)),
              (QStringList{u"late"_s, u"upper"_s, u"lower"_s, u"projectOnly"_s, u"blank"_s, u"other"_s, u"alpha"_s,
                           u"nodate"_s}));
    // In Progress stands before Backlog despite the alphabet and Backlog's newer item, and alpha
    // comes before Zeta because case is ignored. The two spellings of "in progress" remain
    // separate columns. A blank column name counts as none, and the item with only a project joins
    // the last, unnamed column, where its project isn't shown.
    EXPECT_EQ(columnIds(work.columnsFor(reviewWork, later)),
              (QStringList{
                  u"Roadmap/In Progress:upper"_s,
                  u"Roadmap/in progress:lower"_s,
                  u"Roadmap/Backlog:late"_s,
                  u"-/alpha:alpha"_s,
                  u"-/Zeta:other"_s,
                  u"-/-:projectOnly,blank,nodate"_s,
              }));
    // Only the assigned list belongs to issues, while review work takes in both the reviews and
    // the user's own pull requests.
    EXPECT_EQ(idsOf(work.itemsFor(issuesWork, later)), QStringList{u"assigned"_s});
    EXPECT_TRUE(work.columnsFor(WorkType{WorkType::Kind::tasks, {}}, later).isEmpty());
    // The id is the project, a unit separator and the name. An absent project leaves the front
    // empty, so the separator still comes first.
    EXPECT_EQ(Column({u"todo"_s, std::nullopt, {}}).id(), u"\u001Ftodo"_s);
}

// Names compare without regard to case, but projects don't: in the last check "B" (0x42) comes
// before "a" (0x61), the reverse of an alphabet that ignores case.
TEST(GitHubColumns, CompareByCodePointNotByUtf16Unit)
{
    // U+FF21 is below U+1F600, though its UTF-16 unit is above the emoji's first surrogate.
    const Column wide{u"\uFF21"_s, std::nullopt, {}};
    const Column emoji{u"😀"_s, std::nullopt, {}};
    EXPECT_TRUE(Column::precedes(wide, emoji));
    EXPECT_FALSE(Column::precedes(emoji, wide));

    // Names alike but for case tie: neither precedes, so a stable sort keeps their order.
    const Column upper{u"Design"_s, std::nullopt, {}};
    const Column lower{u"design"_s, std::nullopt, {}};
    EXPECT_FALSE(Column::precedes(upper, lower));
    EXPECT_FALSE(Column::precedes(lower, upper));
    // Then the project decides, as written.
    EXPECT_TRUE(Column::precedes({u"x"_s, u"B"_s, {}}, {u"x"_s, u"a"_s, {}}));
}

TEST(GitHubNotes, NameTheListsTheRunnerCutShort)
{
    GitHubWork work;
    for (int i = 0; i < 25; ++i)
        work.items.append(item(QString::number(i), List::reviews));
    // The linked job hides this item from the lists, yet the note below still says 25 rather than
    // 24: the note tells how many the runner sent, not how many are shown.
    work.items[0].job = u"counted all the same"_s;
    // A note appears for a list whose count exceeds the items received: 40 against 25 gives one, 0
    // against 0 gives none, and 3 against 0 gives one even though nothing arrived.
    work.counts = {{List::reviews, 40}, {List::mine, 0}, {List::assigned, 3}};
    EXPECT_EQ(work.notesFor(reviewWork),
              QStringList{u"The latest 25 of 40 pull requests waiting for your review. The rest are on GitHub."_s});
    EXPECT_EQ(work.notesFor(issuesWork),
              QStringList{u"The latest 0 of 3 issues assigned to you. The rest are on GitHub."_s});
    // Now the count equals the 25 items received, so nothing was cut and the note goes away.
    work.counts[List::reviews] = 25;
    EXPECT_TRUE(work.notesFor(reviewWork).isEmpty());
}

TEST(GitHubItemTexts, FollowTheListAndTheState)
{
    // One state per case, since the loop turns it into flags: plain is a known repository, no
    // draft, no fork and no checks.
    enum State { plain, draft, unknown, failingFork, failing };
    // An unknown repository blocks assigned work completely, but review work keeps its action and
    // only gains the explanation. For the user's own pull requests an action needs failing checks,
    // and neither a draft nor a fork may have one.
    const struct
    {
        const char *name;
        List list;
        State state;
        std::optional<QString> action;
        QString hint;
        std::optional<QString> blocker;
    } cases[] = {
        {"review draft", List::reviews, draft, std::nullopt, u"On GitHub"_s,
         u"It's a draft: Talvo can review it once it's ready for review."_s},
        {"review", List::reviews, plain, u"Review it"_s, u"Start it?"_s, std::nullopt},
        {"review unknown repo", List::reviews, unknown, u"Review it"_s, u"Start it?"_s,
         u"Talvo doesn't work in acme/rocket yet: Review it asks you to confirm adding it."_s},
        {"assigned", List::assigned, plain, u"Fix it"_s, u"Start it?"_s, std::nullopt},
        {"assigned unknown repo", List::assigned, unknown, std::nullopt, u"On GitHub"_s,
         u"Talvo doesn't work in acme/rocket yet: add it to repos in talvid's configuration."_s},
        {"mine failing", List::mine, failing, u"Fix it"_s, u"Start it?"_s, std::nullopt},
        {"mine failing from a fork", List::mine, failingFork, std::nullopt, u"Your pull request"_s, std::nullopt},
        {"mine passing", List::mine, plain, std::nullopt, u"Your pull request"_s, std::nullopt},
        {"mine draft failing", List::mine, draft, std::nullopt, u"Your pull request"_s, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Item i = item(u"i"_s, c.list);
        i.draft = c.state == draft;
        i.known = c.state != unknown;
        i.fork = c.state == failingFork;
        // A draft in the user's own list gets failing checks as well; otherwise its missing action
        // would prove nothing, because passing pull requests have none either.
        if (c.state == failing || c.state == failingFork || (c.state == draft && c.list == List::mine))
            i.checks = u"ERROR"_s;
        EXPECT_EQ(i.action(), c.action);
        EXPECT_EQ(i.hint(), c.hint);
        EXPECT_EQ(i.blocker(), c.blocker);
    }
}

TEST(GitHubItemTexts, SayWhyAnItemIsListed)
{
    Item asked = item(u"r"_s, List::reviews);
    EXPECT_EQ(asked.why(), u"Someone asked you to review rocket #42."_s);
    // A line break in a name must not break the sentence; it turns into a space.
    asked.author = u"ada\nlovelace"_s;
    EXPECT_EQ(asked.why(), u"ada lovelace asked you to review rocket #42."_s);
    EXPECT_EQ(item(u"a"_s, List::assigned).why(), u"Assigned to you in rocket #42."_s);

    // The review decision comes first, then the checks, and an absent part is left out. States are
    // matched by exact case, so "approved" adds nothing and only the checks remain. PENDING and
    // EXPECTED both read as running. With neither part the sentence falls back to where the pull
    // request is.
    const struct
    {
        std::optional<QString> decision, checks;
        QString why;
    } mine[] = {
        {u"APPROVED"_s, u"PENDING"_s, u"Approved, checks running."_s},
        {u"CHANGES_REQUESTED"_s, u"SUCCESS"_s, u"Changes requested, checks passed."_s},
        {std::nullopt, u"FAILURE"_s, u"Checks failed."_s},
        {u"approved"_s, u"EXPECTED"_s, u"Checks running."_s},
        {u"REVIEW_REQUIRED"_s, std::nullopt, u"Waiting for review."_s},
        {std::nullopt, std::nullopt, u"Open in rocket #42."_s},
    };
    for (const auto &c : mine) {
        Item own = item(u"m"_s, List::mine);
        own.reviewDecision = c.decision;
        own.checks = c.checks;
        EXPECT_EQ(own.why(), c.why);
    }

    // The name is the last part that isn't empty, so a slash at the end doesn't matter. A text of
    // slashes alone has no such part and is returned whole.
    Item odd = item(u"o"_s, List::assigned);
    odd.repo = u"//"_s;
    EXPECT_EQ(odd.repoName(), u"//"_s);
    odd.repo = u"acme/rocket/"_s;
    EXPECT_EQ(odd.repoName(), u"rocket"_s);
}

// Two projects, three repositories, two milestones.
QList<Column> boardColumns()
{
    // Takes the item by value and returns the changed copy, so each column gets items of its own.
    auto with = [](Item i, const QString &repo, std::optional<QString> milestone) {
        i.repo = repo;
        i.milestone = std::move(milestone);
        return i;
    };
    // "acme/a" and "v2" each occur in two columns, so that the offered choices show whether
    // duplicates are merged. Item 2 has no milestone.
    return {
        {u"Todo"_s,
         u"Roadmap"_s,
         {with(item(u"1"_s, List::reviews), u"acme/a"_s, u"v1"_s),
          with(item(u"2"_s, List::reviews), u"acme/b"_s, std::nullopt)}},
        {u"Todo"_s, std::nullopt, {with(item(u"3"_s, List::reviews), u"acme/c"_s, u"v2"_s)}},
        {std::nullopt, std::nullopt, {with(item(u"4"_s, List::reviews), u"acme/a"_s, u"v2"_s)}},
    };
}

TEST(GitHubFilter, OffersWhatTheColumnsHoldAndNarrowsThem)
{
    const QList<Column> columns = boardColumns();
    // Columns without a project are offered together under one label, even the one that does have
    // a name.
    EXPECT_EQ(GitHubFilter::projects(columns), (QStringList{u"Roadmap"_s, u"Not on a board"_s}));
    EXPECT_EQ(GitHubFilter::repos(columns), (QStringList{u"acme/a"_s, u"acme/b"_s, u"acme/c"_s}));
    EXPECT_EQ(GitHubFilter::milestones(columns), (QStringList{u"v1"_s, u"v2"_s}));

    const struct
    {
        const char *name;
        QSet<QString> projects, repos, milestones;
        QStringList shown;
    } cases[] = {
        {"nothing chosen shows all", {}, {}, {}, {u"Roadmap/Todo:1,2"_s, u"-/Todo:3"_s, u"-/-:4"_s}},
        {"a project drops whole columns", {u"Roadmap"_s}, {}, {}, {u"Roadmap/Todo:1,2"_s}},
        {"a repository drops items", {}, {u"acme/a"_s}, {}, {u"Roadmap/Todo:1"_s, u"-/-:4"_s}},
        {"a milestone drops items without one", {}, {}, {u"v2"_s}, {u"-/Todo:3"_s, u"-/-:4"_s}},
        {"values gone are ignored", {}, {u"acme/gone"_s}, {}, {u"Roadmap/Todo:1,2"_s, u"-/Todo:3"_s, u"-/-:4"_s}},
        {"every value is all",
         {u"Roadmap"_s, u"Not on a board"_s},
         {},
         {},
         {u"Roadmap/Todo:1,2"_s, u"-/Todo:3"_s, u"-/-:4"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(columnIds(GitHubFilter::filtered(columns, c.projects, c.repos, c.milestones)), c.shown);
    }
}

TEST(GitHubFilter, ChoosesStoresAndLabelsSelections)
{
    const QStringList repos{u"acme/a"_s, u"acme/b"_s, u"acme/c"_s};
    QSet<QString> selection;
    // The empty set stands for all, so the first toggle adds the value instead of taking it out of
    // a full set.
    GitHubFilter::toggleSelection(u"acme/b"_s, selection, repos);
    EXPECT_EQ(selection, QSet<QString>{u"acme/b"_s}) << "from all, a choice selects just it";
    GitHubFilter::toggleSelection(u"acme/b"_s, selection, repos);
    EXPECT_TRUE(selection.isEmpty()) << "taking the last one away shows all";

    GitHubFilter::toggleSelection(u"acme/c"_s, selection, repos);
    GitHubFilter::toggleSelection(u"acme/a"_s, selection, repos);
    const QString stored = GitHubFilter::encodeSelection(selection);
    // "acme/c" was chosen first but "acme/a" is written first: the stored text is sorted, so equal
    // selections store equally whatever order a set yields.
    EXPECT_EQ(stored, uR"(["acme/a","acme/c"])"_s);
    EXPECT_EQ(GitHubFilter::decodeSelection(stored), selection);
    EXPECT_EQ(GitHubFilter::selectionLabel(u"Repositories"_s, stored, repos), u"2 repositories"_s);
    GitHubFilter::toggleSelection(u"acme/b"_s, selection, repos);
    // encodeSelection isn't told which values exist, so it is toggleSelection that must empty the
    // set once all three are chosen.
    EXPECT_EQ(GitHubFilter::encodeSelection(selection), QString()) << "every value chosen stores the empty text";

    // Stored values that no longer exist don't count. One that remains is named itself, several
    // are counted, and none gives back the plain title.
    EXPECT_EQ(GitHubFilter::selectionLabel(u"Repositories"_s, uR"(["acme/c","gone"])"_s, repos), u"acme/c"_s);
    EXPECT_EQ(GitHubFilter::selectionLabel(u"Repositories"_s, uR"(["gone"])"_s, repos), u"Repositories"_s);
    // One element that isn't text makes the whole list unreadable: the last case yields nothing,
    // not just "a".
    for (const QString &unreadable : {u""_s, u"not json"_s, uR"({"a":1})"_s, uR"(["a",1])"_s})
        EXPECT_TRUE(GitHubFilter::decodeSelection(unreadable).isEmpty()) << unreadable.toStdString();
}

TEST(GitHubFilter, SearchesIgnoringCaseAndAccents)
{
    const QStringList values{u"Café Roadmap"_s, u"ACME Infra"_s, u"résumé"_s};
    // A search of only white space counts as no search and keeps the values in their order.
    EXPECT_EQ(GitHubFilter::searchOptions(values, u"  \n"_s), values);
    EXPECT_EQ(GitHubFilter::searchOptions(values, u"cafe"_s), QStringList{u"Café Roadmap"_s});
    // White space around the search text is ignored too.
    EXPECT_EQ(GitHubFilter::searchOptions(values, u" infra "_s), QStringList{u"ACME Infra"_s});
    EXPECT_EQ(GitHubFilter::searchOptions(values, u"RESUME"_s), QStringList{u"résumé"_s});
}

} // namespace
} // namespace talvo

namespace talvo {
namespace {

TEST(GitHubCardTime, ReadsAsMinutesThenHoursAndMinutes)
{
    // Parts are cut off, not rounded: 90 seconds give 1m and 3599 give 59m. 7500 is two hours
    // (7200) and 300 seconds, so 2h 5m. Hours keep counting past a day, and below a minute,
    // negative or not a number all read as "now".
    const struct
    {
        double seconds;
        const char *text;
    } cases[] = {
        {-30, "now"},
        {59, "now"},
        {90, "1m"},
        {300, "5m"},
        {3599, "59m"},
        {3600, "1h 0m"},
        {7500, "2h 5m"},
        {26 * 3600 + 60, "26h 1m"},
        {std::numeric_limits<double>::quiet_NaN(), "now"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TaskFacts::elapsedText(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

} // namespace
} // namespace talvo
