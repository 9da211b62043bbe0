/*
 * Builds the script text that runs a call with named arguments and returns 'done', 'missing' or
 * 'failed'.
 */
#include "ui/character/characterpagehost.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace talvo {

QString guardedCall(const QString &script, const QJsonObject &arguments)
{
    // Names are our own (x, y, state); anything else would be a programming error.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    QStringList names;
    QJsonArray values;
    for (auto it = arguments.begin(); it != arguments.end(); ++it) {
        Q_ASSERT(name.match(it.key()).hasMatch());
        if (!name.match(it.key()).hasMatch())
            continue;
        // Names and values are appended together, as apply() matches them by position: {x: 1, y:
        // 2} becomes function(x,y) applied to [1,2].
        names.append(it.key());
        values.append(it.value());
    }
    const QString json = QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact));
    // One arg() call fills all three places, so a "%1" inside the script or the values is not
    // replaced again.
    return QStringLiteral("(function(%1) { try { if (!window.talvo) return 'missing'; %2; return 'done'; } "
                          "catch (e) { return 'failed'; } }).apply(null, %3)")
        .arg(names.join(u','), script, json);
}

} // namespace talvo
