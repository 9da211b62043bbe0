/*
 * Turns what is typed into the workspace sheets into address lists, layout positions and short
 * names. Tags and drafts are plain string lists passed in and returned changed, so no state is
 * kept between calls beyond two constant tables. Draft text is walked by user-perceived character,
 * and the same separator test decides both whether a draft holds a separator and where it is
 * split. Looking up the user's own address is the one part that waits on something outside: the
 * GitHub identity first, then a git command.
 */
#include "core/sphere/sheetrules.h"

#include "core/platform/error.h"
#include "core/platform/gitenvironment.h"
#include "core/platform/shell.h"
#include "core/records/characters.h"
#include "core/records/graphemes.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace talvo {

namespace {

const QSet<QString> &webmailDomains()
{
    // Entries must be lower-case: the lookup is exact and is made with a lower-cased domain.
    static const QSet<QString> domains{
        u"gmail.com"_s,  u"googlemail.com"_s, u"outlook.com"_s, u"hotmail.com"_s, u"live.com"_s,
        u"icloud.com"_s, u"me.com"_s,         u"yahoo.com"_s,   u"proton.me"_s,   u"protonmail.com"_s,
    };
    return domains;
}

// The user-perceived characters of `text`, in order.
QList<QStringView> graphemes(const QString &text)
{
    // The views point into `text`, so they are valid only while the caller keeps that string alive
    // and unchanged.
    QList<QStringView> out;
    for (qsizetype start = 0, end = 0; start < text.size(); start = end) {
        end = graphemeEnd(text, start);
        out.append(QStringView(text).sliced(start, end - start));
    }
    return out;
}

bool isSpaceOrTab(QChar c) { return c == u' ' || c == u'\t'; }

QString trimSpacesAndTabs(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceOrTab(text.at(begin)))
        ++begin;
    while (end > begin && isSpaceOrTab(text.at(end - 1)))
        --end;
    return text.sliced(begin, end - begin);
}

} // namespace

bool isEmail(const QString &text)
{
    // The Unicode option makes \s cover white space beyond ASCII, such as a no-break space.
    // Anchoring makes the whole text match, so an address inside a longer sentence is refused.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(uR"([^\s@,;]+@[^\s@,;]+\.[^\s@,;]+)"_s),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(text).hasMatch();
}

std::optional<QString> teamDomain(const std::optional<QString> &address)
{
    if (!address || !address->contains(u'@'))
        return std::nullopt;
    const QStringList pieces = address->split(u'@', Qt::SkipEmptyParts);
    // Text made only of "@" leaves no pieces, and constLast() needs at least one.
    if (pieces.isEmpty())
        return std::nullopt;
    const QString domain = pieces.constLast().toLower();
    if (webmailDomains().contains(domain) || domain.endsWith(QLatin1StringView(gitHubNoReplyDomain)))
        return std::nullopt;
    return domain;
}

QCoro::Task<std::optional<QString>> gitGlobalEmail()
{
    const QStringList command{u"git"_s, u"config"_s, u"--global"_s, u"user.email"_s};
    try {
        const Shell::Output output =
            co_await Shell::run(command, std::nullopt, std::nullopt, noPromptEnvironment(), 10);
        const QString address = output.text();
        // Output counts only from a run that ended by itself with status 0; an unset address
        // therefore gives none.
        if (output.status == 0 && !output.timedOut && !output.terminatedBySignal && !address.isEmpty())
            co_return address;
    } catch (const Error &) {
        // git isn't there: no address.
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ownEmail()
{
    const std::optional<GitHubIdentity> identity = co_await githubIdentity();
    if (identity && !identity->email.isEmpty()
        && !identity->email.endsWith(u"@"_s + QLatin1StringView(gitHubNoReplyDomain), Qt::CaseInsensitive))
        co_return identity->email;
    co_return co_await gitGlobalEmail();
}

bool isTagSeparator(QStringView grapheme)
{
    return std::any_of(grapheme.begin(), grapheme.end(),
                       [](QChar c) { return c == u' ' || c == u',' || c == u';' || c == u'\n' || c == u'\t'; });
}

bool holdsTagSeparator(const QString &text)
{
    const QList<QStringView> all = graphemes(text);
    return std::any_of(all.begin(), all.end(), isTagSeparator);
}

QStringList commitDraft(QStringList tags, const QString &draft)
{
    // Lower-cased copies serve the comparison only; the tags keep the spelling they were typed in.
    QSet<QString> held;
    for (const QString &tag : std::as_const(tags))
        held.insert(tag.toLower());
    QString piece;
    const auto flush = [&] {
        if (!piece.isEmpty() && !held.contains(piece.toLower())) {
            held.insert(piece.toLower());
            tags.append(piece);
        }
        piece.clear();
    };
    for (const QStringView grapheme : graphemes(draft)) {
        if (isTagSeparator(grapheme))
            flush();
        else
            piece.append(grapheme);
    }
    // The text after the last separator has nothing behind it to flush it.
    flush();
    return tags;
}

QStringList removeTag(QStringList tags, const QString &tag)
{
    tags.removeAll(tag);
    return tags;
}

QStringList badTags(const QStringList &tags)
{
    QStringList bad;
    for (const QString &tag : tags) {
        if (!isEmail(tag))
            bad.append(tag);
    }
    return bad;
}

QStringList sheetAddresses(const QStringList &tags, const QString &draft)
{
    QStringList addresses = tags;
    // The draft is trimmed but not split, so one with a separator in its middle would go in as a
    // single entry.
    const QString last = trimSpacesAndTabs(draft);
    if (!last.isEmpty() && !tags.contains(last, Qt::CaseInsensitive))
        addresses.append(last);
    return addresses;
}

QList<FlowLine> flowLines(const QList<QSize> &sizes, int limit, int spacing)
{
    // Starts with one empty line, so constLast() is valid throughout and no sizes give one line of
    // height 0. With limit 100, spacing 5 and items 40, 50 and 30 wide and 10 high, the second
    // sits at x 45 and ends at 95; the third would end at 130, so it opens a line at y 15.
    QList<FlowLine> lines{FlowLine{}};
    for (int index = 0; index < sizes.size(); ++index) {
        const QSize size = sizes.at(index);
        int x = 0;
        if (!lines.constLast().items.isEmpty()) {
            x = lines.constLast().width + spacing;
            if (x + size.width() > limit) {
                const FlowLine &previous = lines.constLast();
                lines.append(FlowLine{{}, previous.y + previous.height + spacing, 0, 0});
                x = 0;
            }
        }
        FlowLine &line = lines.last();
        line.items.append({index, x});
        line.width = x + size.width();
        line.height = std::max(line.height, size.height());
    }
    return lines;
}

int flowHeight(const QList<FlowLine> &lines)
{
    return lines.isEmpty() ? 0 : lines.constLast().y + lines.constLast().height;
}

QString sphereSlug(const QString &name)
{
    // Decomposing splits an accented letter into its base letter and a mark. The loop skips marks
    // before the range test, since a mark would otherwise end the run: "Élan" gives "elan", not
    // "e-lan". A letter with no such decomposition does end it, so "Straße" gives "stra-e".
    const QString folded = name.toLower().normalized(QString::NormalizationForm_D);
    QStringList runs;
    QString run;
    for (const QChar c : folded) {
        if (c.isMark())
            continue;
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) {
            run.append(c);
        } else if (!run.isEmpty()) {
            runs.append(run);
            run.clear();
        }
    }
    if (!run.isEmpty())
        runs.append(run);
    return runs.join(u'-').left(30);
}

QString firstGraphemes(const QString &text, int count) { return leadingCharacters(text, count); }

int graphemeCount(const QString &text) { return int(characterCount(text)); }

QString shortLink(const QString &url)
{
    // A link without "#" is kept whole and still gets the "#…" ending.
    const qsizetype hash = url.indexOf(u'#');
    return (hash < 0 ? url : url.left(hash)) + u"#\u2026"_s;
}

} // namespace talvo
