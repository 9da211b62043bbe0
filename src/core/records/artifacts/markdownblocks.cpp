/*
 * Cuts markdown into blocks in one pass over its lines. parse() hands each line to a Parser, which
 * holds at most one open paragraph or fence and appends finished blocks straight to the result.
 * The parser also remembers where its open block began, so that parse() can stop at a limit and
 * give the remainder back unparsed. Without a final end(), a block still open at the end of the
 * text would be lost.
 */
#include "core/records/artifacts/markdownblocks.h"

#include <QStringList>
#include <QStringView>

namespace talvo {

namespace {

// "^(#{1,6})\s+(.+)$": the level and the title, or 0. The title is everything after the run
// of white space, save that it keeps one character of a run that reaches the end.
int headingLevel(QStringView line, QStringView &title)
{
    int level = 0;
    // Counting stops at seven, enough to tell that a run is too long.
    while (level < line.size() && level < 7 && line[level] == u'#')
        ++level;
    if (level == 0 || level > 6 || level == line.size() || !line[level].isSpace())
        return 0;
    qsizetype start = level;
    while (start < line.size() && line[start].isSpace())
        ++start;
    if (start == line.size()) {
        // "# " has nothing left for a title and is no heading, while "#  " has the title " ".
        if (start - level < 2)
            return 0;
        start = line.size() - 1;
    }
    title = line.sliced(start);
    return level;
}

class Parser
{
public:
    explicit Parser(QList<MarkdownBlock> &blocks)
        : m_blocks(blocks)
    {
    }

    // A fence counts as open before its first code line, so a cut there keeps the fence line too.
    bool busy() const { return m_inFence || !m_paragraph.isEmpty(); }
    qsizetype busySince() const { return m_since; }

    void line(QStringView line, qsizetype at)
    {
        // Only the start of the line is compared: "```cpp" opens or closes a fence alike, and its
        // "cpp" is not kept.
        if (line.startsWith(u"```")) {
            if (m_inFence) {
                m_blocks.append({MarkdownBlock::Kind::code, 0, m_code.join(u'\n')});
                m_code.clear();
                m_inFence = false;
            } else {
                endParagraph();
                m_inFence = true;
                m_since = at;
            }
            return;
        }
        // This comes before the heading and blank line tests, so "# x" and empty lines inside a
        // fence stay code.
        if (m_inFence) {
            m_code.append(line.toString());
            return;
        }
        QStringView title;
        if (const int level = headingLevel(line, title)) {
            endParagraph();
            m_blocks.append({MarkdownBlock::Kind::heading, level, title.toString()});
        } else if (line.trimmed().isEmpty()) {
            endParagraph();
        } else {
            if (m_paragraph.isEmpty())
                m_since = at;
            m_paragraph.append(line.toString());
        }
    }

    void end()
    {
        // A fence that is never closed runs to the end of the text.
        if (m_inFence) {
            m_blocks.append({MarkdownBlock::Kind::code, 0, m_code.join(u'\n')});
            m_code.clear();
            m_inFence = false;
        }
        endParagraph();
    }

private:
    void endParagraph()
    {
        const QString text = m_paragraph.join(u'\n').trimmed();
        if (!text.isEmpty())
            m_blocks.append({MarkdownBlock::Kind::text, 0, text});
        m_paragraph.clear();
    }

    QList<MarkdownBlock> &m_blocks;
    QStringList m_paragraph;
    QStringList m_code;
    bool m_inFence = false;
    qsizetype m_since = 0;
};

} // namespace

MarkdownBlocks MarkdownBlocks::parse(const QString &markdown)
{
    QString text = markdown;
    // Done before any offset is taken, since all offsets index this copy and not the argument.
    text.replace(QLatin1StringView("\r\n"), QLatin1StringView("\n"));

    MarkdownBlocks result;
    Parser parser(result.blocks);
    qsizetype at = 0;
    // At text.size() one last empty line is read, which does no harm.
    while (at <= text.size()) {
        qsizetype end = text.indexOf(u'\n', at);
        if (end < 0)
            end = text.size();
        // A heading that ends a paragraph adds two blocks at once, so the count can step from 1999
        // to 2001.
        if (result.blocks.size() >= maxBlocks || end > maxCharacters) {
            // The block under way starts the rest, so no line is lost or shown twice.
            const qsizetype restStart = parser.busy() ? parser.busySince() : at;
            const QString rest = QStringView(text).sliced(restStart).trimmed().toString();
            if (!rest.isEmpty()) {
                result.blocks.append({MarkdownBlock::Kind::text, 0, rest});
                result.cut = true;
                return result;
            }
            // Only white space is left, so the parser holds nothing and the document does not
            // count as cut.
            break;
        }
        parser.line(QStringView(text).sliced(at, end - at), at);
        at = end + 1;
    }
    parser.end();
    return result;
}

} // namespace talvo
