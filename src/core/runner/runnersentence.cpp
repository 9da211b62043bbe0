#include "core/runner/runnersentence.h"

#include <QList>
#include <QStringView>

namespace talvo {

namespace {

// Longer refusals are logs, not sentences: the start says what went wrong.
constexpr qsizetype shownLength = 400;

bool isDirectionControl(char32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

} // namespace

QString runnerStatusSentence(int status)
{
    if (status == 401)
        return QStringLiteral("The runner didn't let this device in.");
    return QStringLiteral("The runner answered %1.").arg(status);
}

QString foreignWords(const QString &words)
{
    QString line;
    line.reserve(std::min(words.size(), shownLength + 1));
    bool space = false;
    for (const char32_t c : QStringView(words).toUcs4()) {
        if (isDirectionControl(c))
            continue;
        const QChar::Category category = QChar::category(c);
        if (QChar::isSpace(c) || category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph) {
            space = !line.isEmpty();
            continue;
        }
        if (line.size() >= shownLength) {
            line.append(QChar(0x2026));
            break;
        }
        if (space)
            line.append(QLatin1Char(' '));
        space = false;
        line.append(QString::fromUcs4(&c, 1));
    }
    return line;
}

QString runnerRefusalSentence(const QString &words, int status)
{
    const QString shown = foreignWords(words);
    // Words with tags in them are still words ("<i>Not now.</i>"), shown as written; a web page is not.
    const bool page = shown.startsWith(u"<!doctype", Qt::CaseInsensitive)
        || shown.startsWith(u"<html", Qt::CaseInsensitive);
    return shown.isEmpty() || page ? runnerStatusSentence(status) : shown;
}

} // namespace talvo
