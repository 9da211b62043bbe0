/*
 * Cuts plan text into a flat list of blocks, one line at a time. `PlanBlock::parse` feeds the
 * lines in order to a `Parser`, which holds the finished blocks, the lines of an unfinished
 * paragraph and, inside a fence, the code lines. A line that starts another kind of block ends the
 * pending paragraph first, which keeps the blocks in text order. `finish` must come last, as it
 * closes what is still open and moves the list out.
 */
#include "core/records/inbox/planblock.h"

#include <QRegularExpression>
#include <QStringList>

#include <optional>

namespace talvo {

namespace {

// Spaces and tabs, not line breaks.
bool isBlank(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

QString trimBlanks(QStringView line)
{
    qsizetype first = 0, last = line.size();
    while (first < last && isBlank(line[first]))
        ++first;
    while (last > first && isBlank(line[last - 1]))
        --last;
    return line.sliced(first, last - first).toString();
}

const QRegularExpression &numberedItem()
{
    // "12) Ship it" gives the marker "12." and the text "Ship it". "1234. x" has too many digits
    // and stays paragraph text.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,3})[.)] (.*)$"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

bool isBullet(const QString &line)
{
    // The size is tested before the indexing. A lone "-" is text, because trimming has already
    // removed any space after it.
    return line.size() >= 2 && (line[0] == u'-' || line[0] == u'*' || line[0] == u'+') && line[1] == u' ';
}

class Parser
{
public:
    void read(const QString &line)
    {
        const QString t = trimBlanks(line);
        // Fences are tested first, so that "# x" or "- x" inside code stays code. Whatever follows
        // the backticks is dropped.
        if (t.startsWith(QLatin1StringView("```"))) {
            if (m_code) {
                m_blocks.append(PlanBlock::code(m_code->join(u'\n')));
                m_code.reset();
            } else {
                flush();
                m_code.emplace();
            }
        } else if (m_code) {
            // The untrimmed line is kept, to preserve the code's indentation.
            m_code->append(line);
        } else if (t.isEmpty()) {
            flush();
        } else if (t.startsWith(u'#')) {
            flush();
            qsizetype marks = 0;
            while (marks < t.size() && t[marks] == u'#')
                ++marks;
            m_blocks.append(PlanBlock::heading(trimBlanks(QStringView(t).sliced(marks))));
        } else if (isBullet(t)) {
            flush();
            m_blocks.append(PlanBlock::item(QStringLiteral("\u2022"), trimBlanks(QStringView(t).sliced(2))));
        } else if (const auto match = numberedItem().match(t); match.hasMatch()) {
            flush();
            m_blocks.append(PlanBlock::item(match.captured(1) + u'.', match.captured(2)));
        } else {
            m_paragraph.append(t);
        }
    }

    QList<PlanBlock> finish()
    {
        // A fence that is never closed still yields its lines as code.
        if (m_code)
            m_blocks.append(PlanBlock::code(m_code->join(u'\n')));
        m_code.reset();
        flush();
        return std::move(m_blocks);
    }

private:
    void flush()
    {
        if (m_paragraph.isEmpty())
            return;
        m_blocks.append(PlanBlock::paragraph(m_paragraph.join(u' ')));
        m_paragraph.clear();
    }

    QList<PlanBlock> m_blocks;
    QStringList m_paragraph;
    std::optional<QStringList> m_code; // open while inside a fence
};

} // namespace

QList<PlanBlock> PlanBlock::parse(const QString &text)
{
    Parser parser;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        parser.read(line.toString());
    }
    return parser.finish();
}

} // namespace talvo
