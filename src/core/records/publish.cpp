#include "core/records/publish.h"

namespace talvo::Publish {

QString Finding::text() const
{
    QString text = file;
    if (line)
        text += u':' + QString::number(*line);
    return text + QStringLiteral(" (") + rule + u')';
}

size_t qHash(const Finding &finding, size_t seed)
{
    // Each optional's presence is hashed before its value, as equality tells them apart.
    QtPrivate::QHashCombine combine;
    seed = combine(seed, finding.file);
    seed = combine(seed, finding.line.has_value());
    seed = combine(seed, finding.line.value_or(0));
    seed = combine(seed, finding.rule);
    seed = combine(seed, finding.commit.has_value());
    seed = combine(seed, finding.commit.value_or(QString()));
    seed = combine(seed, finding.historyOnly);
    return seed;
}

} // namespace talvo::Publish
