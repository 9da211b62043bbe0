#include "core/records/conversation/saidmarkdown.h"

#include "core/records/turn.h"

#include <QHash>
#include <QRegularExpression>

namespace talvo {

namespace {

bool isAsciiPunctuation(QChar c) { return c.unicode() < 128 && (c.isPunct() || c.isSymbol()); }

// Only links that open somewhere harmless: a web page or a mail address. Relative links
// have nothing to resolve against.
std::optional<QUrl> safeLink(const QString &target)
{
    const QUrl url(target, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if ((scheme == u"http" || scheme == u"https") && !url.host().isEmpty())
        return url;
    if (scheme == u"mailto" && !url.path().isEmpty())
        return url;
    return std::nullopt;
}

class Parser
{
public:
    explicit Parser(QStringView text)
        : m_text(text)
    {
        pairBrackets();
    }

    QList<StyledRun> runs(qsizetype begin, qsizetype end)
    {
        parse(begin, end, StyledRun{});
        return std::move(m_runs);
    }

private:
    qsizetype runLength(qsizetype at, qsizetype end) const
    {
        qsizetype length = 0;
        while (at + length < end && m_text[at + length] == m_text[at])
            ++length;
        return length;
    }

    // The end of the code span whose opening back-ticks run from `at`, or -1.
    qsizetype codeSpanClose(qsizetype at, qsizetype end) const
    {
        const qsizetype ticks = runLength(at, end);
        for (qsizetype j = at + ticks; j < end;) {
            if (m_text[j] != u'`') {
                ++j;
                continue;
            }
            const qsizetype length = runLength(j, end);
            if (length == ticks)
                return j;
            j += length;
        }
        return -1;
    }

    // The next position from `at` that is not inside an escape or a code span.
    qsizetype skipLiteral(qsizetype at, qsizetype end) const
    {
        if (m_text[at] == u'\\' && at + 1 < end)
            return at + 2;
        if (m_text[at] == u'`') {
            const qsizetype close = codeSpanClose(at, end);
            const qsizetype ticks = runLength(at, end);
            return close < 0 ? at + ticks : close + ticks;
        }
        return at;
    }

    bool isWordCharacter(qsizetype at) const { return at >= 0 && at < m_text.size() && m_text[at].isLetterOrNumber(); }
    bool isSpaceAt(qsizetype at) const { return at < 0 || at >= m_text.size() || m_text[at].isSpace(); }

    bool canOpen(qsizetype at, qsizetype length) const
    {
        if (isSpaceAt(at + length))
            return false;
        return m_text[at] != u'_' || !isWordCharacter(at - 1);
    }

    bool canClose(qsizetype at, qsizetype length) const
    {
        if (isSpaceAt(at - 1))
            return false;
        return m_text[at] != u'_' || !isWordCharacter(at + length);
    }

    // The start of a closing run of exactly `width` marks like the one at `open`, or -1.
    qsizetype closer(qsizetype from, qsizetype end, QChar mark, qsizetype width)
    {
        // A search that found nothing from some place finds nothing from any later place up
        // to the same end: remembering that keeps runs of unmatched marks from costing
        // quadratic time.
        const QString key = QString(mark) + QString::number(width) + u':' + QString::number(end);
        const auto failed = m_noCloserFrom.constFind(key);
        if (failed != m_noCloserFrom.constEnd() && from >= *failed)
            return -1;
        const qsizetype found = findCloser(from, end, mark, width);
        if (found < 0)
            m_noCloserFrom.insert(key, std::min(from, m_noCloserFrom.value(key, from)));
        return found;
    }

    qsizetype findCloser(qsizetype from, qsizetype end, QChar mark, qsizetype width) const
    {
        for (qsizetype j = from; j < end;) {
            if (const qsizetype next = skipLiteral(j, end); next != j) {
                j = next;
                continue;
            }
            if (m_text[j] != mark) {
                ++j;
                continue;
            }
            const qsizetype length = runLength(j, end);
            if (length == width && j > from && canClose(j, length))
                return j;
            j += length;
        }
        return -1;
    }

    // Pairs every bracket and parenthesis with its partner once, outside escapes and code
    // spans, so that finding the end of a link never scans the text again.
    void pairBrackets()
    {
        m_partner = QList<qsizetype>(m_text.size(), -1);
        QList<qsizetype> brackets, parentheses;
        for (qsizetype j = 0; j < m_text.size();) {
            if (const qsizetype next = skipLiteral(j, m_text.size()); next != j) {
                j = next;
                continue;
            }
            const QChar c = m_text[j];
            QList<qsizetype> *open = c == u'[' || c == u']' ? &brackets
                : c == u'(' || c == u')'                    ? &parentheses
                                                            : nullptr;
            if (open && (c == u'[' || c == u'('))
                open->append(j);
            else if (open && !open->isEmpty())
                m_partner[open->takeLast()] = j;
            ++j;
        }
    }

    // The partner of the bracket or parenthesis at `at` when it lies before `end`, or -1.
    qsizetype partner(qsizetype at, qsizetype end) const
    {
        const qsizetype found = m_partner.value(at, -1);
        return found < end ? found : -1;
    }

    void append(const QString &text, const StyledRun &style)
    {
        if (text.isEmpty())
            return;
        StyledRun run = style;
        run.text = text;
        if (!m_runs.isEmpty()) {
            StyledRun &last = m_runs.last();
            StyledRun lastStyle = last;
            lastStyle.text.clear();
            if (lastStyle == style) {
                last.text += text;
                return;
            }
        }
        m_runs.append(std::move(run));
    }

    // Reads the construct that starts at `at`, if any, and returns where reading goes on,
    // or `at` when nothing starts there. Text read before it waits in `plain` and is set
    // down first; marks that turn out to be text join `plain`.
    qsizetype construct(qsizetype at, qsizetype end, const StyledRun &style, QString &plain)
    {
        const QChar c = m_text[at];
        if (c == u'\\' && at + 1 < end && isAsciiPunctuation(m_text[at + 1])) {
            plain += m_text[at + 1];
            return at + 2;
        }
        if (c == u'`')
            return codeSpan(at, end, style, plain);
        if (c == u'[')
            return link(at, end, style, plain);
        if (c == u'<')
            return autolink(at, end, style, plain);
        if (c == u'*' || c == u'_' || c == u'~')
            return delimited(at, end, style, plain);
        return at;
    }

    void parse(qsizetype begin, qsizetype end, const StyledRun &style)
    {
        // Deeper nesting than any real text has is read as text, so that the recursion
        // stays shallow whatever the input.
        const bool tooDeep = m_depth >= maximumDepth;
        ++m_depth;
        QString plain;
        for (qsizetype i = begin; i < end;) {
            const qsizetype next = tooDeep ? i : construct(i, end, style, plain);
            if (next != i) {
                i = next;
                continue;
            }
            plain += m_text[i];
            ++i;
        }
        append(plain, style);
        --m_depth;
    }

    void setDown(QString &plain, const StyledRun &style)
    {
        append(plain, style);
        plain.clear();
    }

    qsizetype codeSpan(qsizetype at, qsizetype end, const StyledRun &style, QString &plain)
    {
        const qsizetype ticks = runLength(at, end);
        const qsizetype close = codeSpanClose(at, end);
        if (close < 0) {
            plain += m_text.sliced(at, ticks);
            return at + ticks;
        }
        setDown(plain, style);
        QString content = m_text.sliced(at + ticks, close - at - ticks).toString();
        if (content.size() >= 2 && content.startsWith(u' ') && content.endsWith(u' ') && !content.trimmed().isEmpty())
            content = content.sliced(1, content.size() - 2);
        StyledRun code = style;
        code.code = true;
        append(content, code);
        return close + ticks;
    }

    qsizetype link(qsizetype at, qsizetype end, const StyledRun &style, QString &plain)
    {
        const qsizetype closeBracket = partner(at, end);
        if (closeBracket < 0 || closeBracket + 1 >= end || m_text[closeBracket + 1] != u'(')
            return at;
        const qsizetype closeParen = partner(closeBracket + 1, end);
        if (closeParen < 0)
            return at;
        QString target = m_text.sliced(closeBracket + 2, closeParen - closeBracket - 2).trimmed().toString();
        // A title after the target is not shown.
        const qsizetype space = target.indexOf(QRegularExpression(QStringLiteral("\\s")));
        if (space >= 0)
            target.truncate(space);
        if (target.startsWith(u'<') && target.endsWith(u'>'))
            target = target.sliced(1, target.size() - 2);
        setDown(plain, style);
        StyledRun inner = style;
        if (const auto url = safeLink(target))
            inner.link = url;
        parse(at + 1, closeBracket, inner);
        return closeParen + 1;
    }

    qsizetype autolink(qsizetype at, qsizetype end, const StyledRun &style, QString &plain)
    {
        for (qsizetype j = at + 1; j < end; ++j) {
            const QChar c = m_text[j];
            if (c == u'<' || c.isSpace())
                return at;
            if (c == u'>') {
                const QString target = m_text.sliced(at + 1, j - at - 1).toString();
                const auto url = safeLink(target);
                if (!url)
                    return at;
                setDown(plain, style);
                StyledRun run = style;
                run.link = url;
                append(target, run);
                return j + 1;
            }
        }
        return at;
    }

    // Emphasis, strong or struck-through text. Marks that open or close nothing stay
    // text, the whole run of them.
    qsizetype delimited(qsizetype at, qsizetype end, const StyledRun &style, QString &plain)
    {
        const QChar mark = m_text[at];
        const qsizetype length = runLength(at, end);
        const auto asText = [&] {
            plain += m_text.sliced(at, length);
            return at + length;
        };
        if (!canOpen(at, length))
            return asText();
        if (mark == u'~') {
            const qsizetype close = length == 2 ? closer(at + 2, end, mark, 2) : -1;
            if (close < 0)
                return asText();
            setDown(plain, style);
            StyledRun inner = style;
            inner.strikethrough = true;
            parse(at + 2, close, inner);
            return close + 2;
        }
        // The innermost marks open; any further ones before them stay text.
        for (qsizetype width = std::min<qsizetype>(length, 3); width >= 1; --width) {
            const qsizetype close = closer(at + length, end, mark, width);
            if (close < 0)
                continue;
            plain += m_text.sliced(at, length - width);
            setDown(plain, style);
            StyledRun inner = style;
            inner.emphasis = inner.emphasis || width != 2;
            inner.strong = inner.strong || width >= 2;
            parse(at + length, close, inner);
            return close + width;
        }
        return asText();
    }

    static constexpr int maximumDepth = 16;

    QStringView m_text;
    QList<StyledRun> m_runs;
    QList<qsizetype> m_partner; // by position: the closing partner of an opening bracket
    int m_depth = 0;
    QHash<QString, qsizetype> m_noCloserFrom;
};

} // namespace

QList<StyledRun> inlineMarkdown(const QString &text) { return Parser(text).runs(0, text.size()); }

std::optional<QList<StyledRun>> saidMarkdown(const Turn &turn)
{
    if (turn.who != Turn::Who::talvo || !turn.details)
        return std::nullopt;
    return inlineMarkdown(*turn.details);
}

} // namespace talvo
