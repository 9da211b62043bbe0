// What the GitHub views show of a snapshot: the items of a kind, their board columns, the notes
// on cut lists, and the texts of one item.
#include "core/records/characters.h"
#include "core/records/github/githubwork.h"
#include "core/records/worklist.h"

#include <algorithm>

namespace talvo {

namespace {

using Item = GitHubWork::Item;
using List = Item::List;

const QString gitHubWebHost = QStringLiteral("github.com");

// Tabs and newlines are control characters, so their category catches them. U+2028 and U+2029 have
// separator categories of their own and are tested by value. The joiners are format characters, so
// their test has to come before the one on the category.
bool isLineBreaking(char32_t c)
{
    // Joiners hold emoji sequences and scripts together: they stay.
    if (c == 0x200C || c == 0x200D)
        return false;
    const QChar::Category category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Other_Format || c == 0x2028 || c == 0x2029;
}

// Review is matched by exclusion: it takes reviews and mine, and would take a list added to the
// enum later. Kinds other than these two match no list, which leaves itemsFor() empty for them.
bool belongsTo(List list, const WorkType &kind)
{
    switch (kind.kind) {
    case WorkType::Kind::review:
        return list != List::assigned;
    case WorkType::Kind::issues:
        return list == List::assigned;
    default:
        return false;
    }
}

// Absent checks equal neither text, so they don't count as failed. action() and
// pullRequestStatus() share this test, which keeps the button and the sentence in agreement.
bool checksFail(const Item &item) { return item.checks == u"FAILURE" || item.checks == u"ERROR"; }

std::optional<QString> nonEmpty(QString text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

const QString draftBlocker = QStringLiteral("It's a draft: Talvo can review it once it's ready for review.");

} // namespace

QString GitHubWork::oneLine(const QString &text)
{
    QString spaced;
    spaced.reserve(text.size());
    // Walks code points, not UTF-16 units: a format character beyond U+FFFF is a surrogate pair,
    // and its halves would not show its category.
    for (const char32_t c : QStringView(text).toUcs4()) {
        if (isLineBreaking(c))
            spaced.append(QLatin1Char(' '));
        else
            spaced.append(QString::fromUcs4(&c, 1));
    }
    // Skipping empty parts trims both ends and closes up runs: "a\n\n b " becomes "a b", and text
    // made of breaks alone becomes empty.
    const QString joined = spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char(' '));
    if (!hasMoreCharactersThan(joined, 200))
        return joined;
    return leadingCharacters(joined, 199) + QChar(0x2026);
}

std::optional<QUrl> GitHubWork::webURL(const QString &text)
{
    // QUrl lower-cases the scheme and mends what it can: the raw text is checked first.
    if (!text.startsWith(u"https:"))
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https" || url.host().toLower() != gitHubWebHost)
        return std::nullopt;
    // port() is -1 when the text names none, so even an explicit ":443" is refused.
    if (!url.userInfo().isEmpty() || url.port() != -1)
        return std::nullopt;
    return url;
}

QList<Item> GitHubWork::itemsFor(const WorkType &kind, const QSet<QString> &later) const
{
    QList<Item> kept;
    for (const Item &item : items) {
        if (belongsTo(item.list, kind) && !item.job && !later.contains(item.id))
            kept.append(item);
    }
    // Stable, so items with equal dates, or both without one, keep the snapshot's order. For two
    // undated items the comparison is false either way round, as a sort needs for equals.
    std::stable_sort(kept.begin(), kept.end(), [](const Item &a, const Item &b) {
        // An item without a date counts as the earliest.
        if (!a.updated || !b.updated)
            return a.updated.has_value() && !b.updated.has_value();
        return *a.updated > *b.updated;
    });
    return kept;
}

QList<GitHubWork::Column> GitHubWork::columnsFor(const WorkType &kind, const QSet<QString> &later) const
{
    QList<Column> columns;
    // Items come newest first, and appending keeps that order within each column.
    for (const Item &item : itemsFor(kind, later)) {
        const std::optional<QString> name = item.boardColumn();
        std::optional<QString> project;
        // A name implies that the board is set, since boardColumn() gives none without one. A
        // project whose column is missing or blank is ignored, so such items share one column with
        // those on no board.
        if (name && item.board->project)
            project = oneLine(*item.board->project);
        const auto found = std::find_if(columns.begin(), columns.end(), [&](const Column &column) {
            return column.name == name && column.project == project;
        });
        if (found != columns.end())
            found->items.append(item);
        else
            columns.append(Column{name, project, {item}});
    }
    std::stable_sort(columns.begin(), columns.end(), &Column::precedes);
    return columns;
}

QStringList GitHubWork::notesFor(const WorkType &kind) const
{
    struct Listed
    {
        List list;
        QString label;
    };
    QList<Listed> lists;
    if (kind.kind == WorkType::Kind::review)
        lists = {{List::reviews, QStringLiteral("pull requests waiting for your review")},
                 {List::mine, QStringLiteral("your open pull requests")}};
    else if (kind.kind == WorkType::Kind::issues)
        lists = {{List::assigned, QStringLiteral("issues assigned to you")}};

    QStringList notes;
    for (const Listed &listed : lists) {
        // Without a total there is no telling whether the list was cut, so it gets no note.
        const auto total = counts.constFind(listed.list);
        if (total == counts.cend())
            continue;
        // Counts in the full snapshot, items with a job or put off included, because the note is
        // about what the runner left out: 20 received of a total of 30 gives "The latest 20 of
        // 30".
        const qint64 shown = std::count_if(items.cbegin(), items.cend(),
                                           [&listed](const Item &item) { return item.list == listed.list; });
        if (shown < *total)
            notes.append(QStringLiteral("The latest %1 of %2 %3. The rest are on GitHub.")
                             .arg(QString::number(shown), QString::number(*total), listed.label));
    }
    return notes;
}

// oneLine() turns U+001F into a space, so neither half of a column built by columnsFor() holds it,
// and "a" with "bc" stays distinct from "ab" with "c".
QString GitHubWork::Column::id() const { return project.value_or(QString()) + QChar(0x1F) + name.value_or(QString()); }

int GitHubWork::Column::position(const std::optional<QString> &name)
{
    if (!name)
        return 5;
    static const QStringList order = {QStringLiteral("in progress"), QStringLiteral("in review"),
                                      QStringLiteral("todo"), QStringLiteral("backlog")};
    const qsizetype at = order.indexOf(name->toLower());
    return at < 0 ? 4 : int(at);
}

bool GitHubWork::Column::precedes(const Column &first, const Column &second)
{
    const int a = position(first.name), b = position(second.name);
    if (a != b)
        return a < b;
    // Names that differ just in case tie here and go on to the project, where a missing one counts
    // as empty and so comes first.
    const int names =
        compareByCodePoint(first.name.value_or(QString()).toLower(), second.name.value_or(QString()).toLower());
    if (names != 0)
        return names < 0;
    return compareByCodePoint(first.project.value_or(QString()), second.project.value_or(QString())) < 0;
}

std::optional<QString> Item::action() const
{
    switch (list) {
    case List::reviews:
        // Unlike the other lists, this one doesn't ask for a known repository: blocker() tells the
        // user that the review starts with a confirmation. Such an item has both an action and a
        // blocker.
        return draft ? std::nullopt : std::optional(QStringLiteral("Review it"));
    case List::assigned:
        return draft || !known ? std::nullopt : std::optional(QStringLiteral("Fix it"));
    case List::mine:
        return !draft && known && !fork && checksFail(*this) ? std::optional(QStringLiteral("Fix it")) : std::nullopt;
    }
    return std::nullopt;
}

QString Item::hint() const
{
    if (action())
        return QStringLiteral("Start it?");
    return list == List::mine ? QStringLiteral("Your pull request") : QStringLiteral("On GitHub");
}

std::optional<QString> Item::blocker() const
{
    if (list == List::mine)
        return std::nullopt;
    // Tested before known, so a draft in an unknown repository is reported as a draft.
    if (draft)
        return draftBlocker;
    if (known)
        return std::nullopt;
    if (list == List::reviews)
        return QStringLiteral("Talvo doesn't work in %1 yet: Review it asks you to confirm adding it.").arg(repo);
    return QStringLiteral("Talvo doesn't work in %1 yet: add it to repos in talvid's configuration.").arg(repo);
}

QString Item::why() const
{
    // "acme/app" and 12 give "app #12.": the full stop is part of it, so the sentences below add
    // none.
    const QString where = repoName() + QStringLiteral(" #") + QString::number(number) + QLatin1Char('.');
    switch (list) {
    case List::reviews: {
        const QString who = author ? oneLine(*author) : QString();
        return (who.isEmpty() ? QStringLiteral("Someone") : who) + QStringLiteral(" asked you to review ") + where;
    }
    case List::assigned:
        return QStringLiteral("Assigned to you in ") + where;
    case List::mine:
        return pullRequestStatus().value_or(QStringLiteral("Open in ") + where);
    }
    return where;
}

std::optional<QString> Item::pullRequestStatus() const
{
    QStringList parts;
    if (reviewDecision == u"APPROVED")
        parts.append(QStringLiteral("Approved"));
    else if (reviewDecision == u"CHANGES_REQUESTED")
        parts.append(QStringLiteral("Changes requested"));
    else if (reviewDecision == u"REVIEW_REQUIRED")
        parts.append(QStringLiteral("Waiting for review"));
    if (checks == u"SUCCESS")
        parts.append(QStringLiteral("checks passed"));
    else if (checksFail(*this))
        parts.append(QStringLiteral("checks failed"));
    else if (checks == u"PENDING" || checks == u"EXPECTED")
        parts.append(QStringLiteral("checks running"));
    if (parts.isEmpty())
        return std::nullopt;
    // Capitalised after joining, for when there is no review part: failed checks alone give
    // "Checks failed."
    return upperFirst(parts.join(QStringLiteral(", "))) + QLatin1Char('.');
}

QString Item::repoName() const
{
    const QStringList pieces = repo.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? repo : pieces.last();
}

std::optional<QString> Item::boardColumn() const
{
    if (!board || !board->column)
        return std::nullopt;
    return nonEmpty(GitHubWork::oneLine(*board->column));
}

QString Item::spokenLabel() const
{
    QString label;
    if (list == List::reviews && author)
        label = GitHubWork::oneLine(*author) + QStringLiteral(", ");
    label += u'#' + QString::number(number) + u' ' + GitHubWork::oneLine(title) + QStringLiteral(", ");
    if (const std::optional<QString> column = boardColumn())
        label += *column + QStringLiteral(", ");
    return label + hint();
}

} // namespace talvo
