/*
 * Reads and writes conversations, keeps lists of them in order and matches a sent message to a
 * title. conversationOrder is the one comparison: both upsertConversation and pinnedAndRecent sort
 * with it, so a list updated entry by entry and a list split in one go agree.
 */
#include "core/records/api/conversation.h"

#include "core/records/characters.h"
#include "core/records/coding/fields.h"

#include <algorithm>

namespace talvo {

namespace {

using Match = RunnerConversation::Match;

// `text` is strict here, but the outer table reads `turn` leniently, so a turn of the wrong shape
// does not cost the conversation.
const auto matchFields = recordFields<Match>(field("who", &Match::who), field("text", &Match::text));

const auto conversationFields = recordFields<RunnerConversation>(
    field("id", &RunnerConversation::id), field("title", &RunnerConversation::title).lenient().orDefault(QString()),
    field("pinned", &RunnerConversation::pinned).lenient().orDefault(false),
    field("created", &RunnerConversation::created).lenient(),
    field("lastActivity", &RunnerConversation::lastActivity).lenient(),
    field("deleted", &RunnerConversation::deleted).lenient().orDefault(false),
    field("turn", &RunnerConversation::turn).lenient());

// The activity date; a conversation with neither date sorts as the oldest.
std::optional<QDateTime> activity(const RunnerConversation &c) { return c.lastActivity ? c.lastActivity : c.created; }

// A CR LF pair needs no case of its own, because the scan stops at the CR.
bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// "\nFix login\nplease" gives "Fix login". Words of white space alone give an empty line, which
// matches no conversation, since the caller compares it only with non-empty text.
QString firstLineOfTrimmed(const QString &words)
{
    const QString trimmed = words.trimmed();
    qsizetype end = 0;
    while (end < trimmed.size() && !isLineBreak(trimmed[end]))
        ++end;
    // The text was trimmed, so it cannot begin with a line break: the first line is never empty.
    return trimmed.left(end);
}

} // namespace

TALVO_JSON_FROM_FIELDS(Match, matchFields)
TALVO_JSON_FROM_FIELDS(RunnerConversation, conversationFields)

bool conversationOrder(const RunnerConversation &a, const RunnerConversation &b)
{
    // Pinning decides before any date, so an old pinned conversation stands above a recent
    // unpinned one.
    if (a.pinned != b.pinned)
        return a.pinned;
    const auto aDate = activity(a), bDate = activity(b);
    // Two undated conversations must compare false both ways, as std::stable_sort needs a strict
    // ordering; this test therefore comes before the one on bDate.
    if (!aDate)
        return false;
    return !bDate || *aDate > *bDate;
}

QList<RunnerConversation> upsertConversation(const RunnerConversation &c, const QList<RunnerConversation> &list)
{
    QList<RunnerConversation> result;
    result.reserve(list.size() + 1);
    // Leaving out each entry with c's id makes an update replace the old entry, and makes a
    // deletion need no further step.
    for (const RunnerConversation &other : list) {
        if (other.id != c.id)
            result.append(other);
    }
    if (!c.deleted)
        result.append(c);
    // c was appended last and the sort is stable, so c lands after others with an equal date.
    std::stable_sort(result.begin(), result.end(), conversationOrder);
    return result;
}

PinnedAndRecent pinnedAndRecent(const QList<RunnerConversation> &list)
{
    QList<RunnerConversation> sorted = list;
    std::stable_sort(sorted.begin(), sorted.end(), conversationOrder);
    PinnedAndRecent split;
    // Appending in sorted order leaves both parts sorted without a further sort.
    for (const RunnerConversation &c : sorted)
        (c.pinned ? split.pinned : split.recent).append(c);
    return split;
}

bool wordsMatchConversation(const QString &words, const RunnerConversation &conversation)
{
    if (conversation.deleted || conversation.title.isEmpty())
        return false;
    const QString line = firstLineOfTrimmed(words);
    const QString &title = conversation.title;
    // A title ending in an ellipsis was cut short, so only its stem is compared: "Fix the lo…"
    // matches "fix the login page". A title that is nothing but the ellipsis has an empty stem,
    // which would be a prefix of any line, hence the test for it.
    if (title.endsWith(QChar(0x2026))) {
        const QString stem = trimSpacesAndTabs(QStringView(title).chopped(1));
        return !stem.isEmpty() && line.toLower().startsWith(stem.toLower());
    }
    return title.compare(line, Qt::CaseInsensitive) == 0;
}

} // namespace talvo
