/*
 * Joins the parts that are not blank into one string, choosing each separator by how the text so
 * far ends.
 */
#include "ui/design/spokensentences.h"

#include <QCoreApplication>

namespace talvo {

QString spokenSentences(const QStringList &parts)
{
    static const QString ends = QStringLiteral(".?!:;\u2026");
    QString said;
    for (const QString &part : parts) {
        const QString words = part.trimmed();
        if (words.isEmpty())
            continue;
        // "Allow?" and "Run" give "Allow? Run", while "Build" and "Done" give "Build. Done" when
        // untranslated.
        if (!said.isEmpty())
            said += ends.contains(said.back())
                ? QStringLiteral(" ")
                : QCoreApplication::translate("talvo::spoken", ". ", "between two sentences read together");
        said += words;
    }
    return said;
}

} // namespace talvo
