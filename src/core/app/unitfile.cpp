/*
 * Writes the engine's systemd unit and reads values back from unit-style text. The reading side
 * has two parsers: a plain one for key=value lines, and one that follows sections, comments and
 * continued lines to split the start command into words. Text without a match gives an empty
 * result.
 */
#include "core/app/unitfile.h"

#include "core/platform/usersystemd.h"

namespace talvo {

QByteArray runnerUnitText(const QString &talvid)
{
    const QString text = QStringLiteral("[Unit]\n"
                                        "Description=Talvo's engine (talvid)\n"
                                        "\n"
                                        "[Service]\n"
                                        "ExecStart=%1\n"
                                        "Restart=on-failure\n"
                                        "\n"
                                        "[Install]\n"
                                        "WantedBy=default.target\n")
                             .arg(systemdQuoted(talvid));
    return text.toUtf8();
}

QString unitValue(const QString &shown, QStringView key)
{
    for (QStringView line : QStringView(shown).split(u'\n', Qt::SkipEmptyParts)) {
        line = line.trimmed();
        // The size test keeps the index in range, and the equals sign must follow the key
        // directly, so "Exec" doesn't match "ExecStart=x".
        if (line.size() > key.size() && line.startsWith(key) && line.at(key.size()) == u'=')
            return line.mid(key.size() + 1).toString();
    }
    return QString();
}

QStringList execStartWords(const QString &unitText)
{
    // Lines ending in a backslash go on on the next line.
    QString joined = unitText;
    // Joining has to come before splitting, or a continued command would lose its later words.
    joined.replace(QLatin1String("\\\n"), QLatin1String(" "));
    bool inService = false;
    for (QStringView line : QStringView(joined).split(u'\n')) {
        line = line.trimmed();
        if (line.startsWith(u'[')) {
            inService = line == u"[Service]";
            continue;
        }
        if (!inService || line.startsWith(u'#') || line.startsWith(u';'))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        // The first match in the service section wins. Spaces around the equals sign are accepted,
        // unlike in the parser above.
        if (equals > 0 && line.left(equals).trimmed() == u"ExecStart")
            return systemdWords(line.mid(equals + 1).toString());
    }
    return {};
}

} // namespace talvo
