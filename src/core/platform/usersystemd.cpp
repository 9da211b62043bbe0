/*
 * Runs systemctl for the user's service manager and converts between words and the quoting of unit
 * files. systemctl() turns both results and errors of the run into a SystemctlAnswer, whose
 * failure() picks the sentence to show. systemdQuoted() writes a single word for a command line,
 * and systemdWords() splits such a line back into words.
 */
#include "core/platform/usersystemd.h"

#include "core/platform/error.h"
#include "core/platform/shell.h"

#include <QStandardPaths>

#include <atomic>

namespace talvo {

namespace {

std::atomic<double> g_deadline{10};

// What systemctl says when the session has no user manager (as root, in CI, over plain ssh).
bool saysNoManager(const QString &err)
{
    return err.contains(QLatin1String("Failed to connect to")) && err.contains(QLatin1String("bus"));
}

QString lastLine(const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.constLast().trimmed();
}

} // namespace

double systemctlDeadline() { return g_deadline.load(); }

void setSystemctlDeadline(double seconds) { g_deadline.store(seconds); }

QString SystemctlAnswer::failure() const
{
    // Tested first, because an answer made from a caught Error also sets this flag and then gets
    // this sentence; its own text stays in `err`.
    if (noManager)
        return QStringLiteral("There\u2019s no user service manager (systemd --user) in this session, so Talvo "
                              "can\u2019t look after its engine.");
    if (timedOut)
        return QStringLiteral("systemctl didn\u2019t answer within %1 seconds.").arg(deadline);
    const QString detail = lastLine(err);
    return detail.isEmpty() ? QStringLiteral("systemctl failed with exit %1.").arg(status)
                            : QStringLiteral("systemctl said: %1").arg(detail);
}

QCoro::Task<SystemctlAnswer> systemctl(QStringList args)
{
    // Prepended in reverse order, so {"start", "x"} becomes systemctl --user start x.
    args.prepend(QStringLiteral("--user"));
    args.prepend(QStringLiteral("systemctl"));
    SystemctlAnswer answer;
    // Kept in the answer so that failure() names the deadline this call used, even if the setting
    // changes meanwhile.
    answer.deadline = systemctlDeadline();
    try {
        const Shell::Output output = co_await Shell::run(args, std::nullopt, std::nullopt, {}, answer.deadline);
        answer.status = output.status;
        answer.out = output.text();
        answer.err = output.err.trimmed();
        answer.timedOut = output.timedOut;
        answer.noManager = output.status != 0 && saysNoManager(output.err);
    } catch (const Error &error) {
        answer.status = -1;
        answer.err = error.sentence();
        answer.noManager = true;
    }
    co_return answer;
}

QString userUnitFolder()
{
    QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        throw Error(QStringLiteral("Talvo can't find your configuration folder. Set HOME or XDG_CONFIG_HOME and "
                                   "start Talvo again."));
    return config + QStringLiteral("/systemd/user");
}

// Backslashes go before quotes and backslashes, while percent and dollar signs are doubled: a"b%
// becomes "a\"b%%".
QString systemdQuoted(const QString &word)
{
    QString quoted;
    quoted.reserve(word.size() + 2);
    quoted.append(QLatin1Char('"'));
    for (const QChar c : word) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            quoted.append(QLatin1Char('\\'));
        // "%" starts a specifier and "$" a variable, even inside quotes.
        if (c == QLatin1Char('%') || c == QLatin1Char('$'))
            quoted.append(c);
        quoted.append(c);
    }
    quoted.append(QLatin1Char('"'));
    return quoted;
}

// Strips leading prefix characters, then splits at white space outside quotes. From @"a b"c ""
// come two words, a bc and an empty one.
QStringList systemdWords(const QString &commandLine)
{
    QString line = commandLine.trimmed();
    qsizetype start = 0;
    while (start < line.size() && QStringView(u"-@:+!").contains(line.at(start)))
        ++start;
    line = line.mid(start);

    QStringList words;
    QString word;
    // Separate from `word` being non-empty, so that a quoted empty word is kept.
    bool inWord = false;
    QChar quote;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        // Applies inside both kinds of quotes and takes the next character literally. A lone
        // backslash at the very end is kept as an ordinary character.
        if (c == QLatin1Char('\\') && i + 1 < line.size()) {
            word.append(line.at(++i));
            inWord = true;
        } else if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                word.append(c);
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            inWord = true;
        } else if (c.isSpace()) {
            if (inWord)
                words.append(std::exchange(word, QString()));
            inWord = false;
        } else {
            word.append(c);
            inWord = true;
        }
    }
    if (inWord)
        words.append(word);
    // Doubled "%%" and "$$" stand for one character.
    for (QString &each : words) {
        each.replace(QLatin1String("%%"), QLatin1String("%"));
        each.replace(QLatin1String("$$"), QLatin1String("$"));
    }
    return words;
}

} // namespace talvo
