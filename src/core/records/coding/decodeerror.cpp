/*
 * Builds the two texts of a decoding failure, one for the user and one for the log. The error
 * starts with a reason and no path; as it passes outwards each level prepends its key or index,
 * and every such step rebuilds both texts.
 */
#include "core/records/coding/decodeerror.h"

namespace talvo {

DecodeError::DecodeError(QString reason)
    : Error(QString())
    , m_reason(std::move(reason))
{
    updateSentence();
}

DecodeError DecodeError::missingKey(QLatin1StringView key)
{
    DecodeError error(QStringLiteral("the key is missing"));
    error.prependKey(key);
    return error;
}

void DecodeError::prependKey(QLatin1StringView key) { prependKey(QString(key)); }

void DecodeError::prependKey(const QString &key)
{
    // Prepending "status", then index 3, then "jobs" yields "jobs[3].status".
    m_path.prepend(key);
    updateSentence();
}

void DecodeError::prependIndex(qsizetype index)
{
    m_path.prepend(QLatin1Char('[') + QString::number(index) + QLatin1Char(']'));
    updateSentence();
}

QString DecodeError::keyPath() const
{
    QString path;
    for (const QString &segment : m_path) {
        // An index follows its key directly, without a dot.
        if (!path.isEmpty() && !segment.startsWith(QLatin1Char('[')))
            path += QLatin1Char('.');
        path += segment;
    }
    return path;
}

void DecodeError::updateSentence()
{
    const QString path = keyPath();
    // A reason that is a whole sentence already ("An account condition has …") is shown as
    // one, after ours; the key path means nothing to the user and goes to the log only.
    const bool wholeSentence = !m_reason.isEmpty() && m_reason.front().isUpper() && m_reason.endsWith(QLatin1Char('.'));
    if (wholeSentence) {
        setSentence(QStringLiteral("Talvo couldn't read the answer it got. %1").arg(m_reason));
    } else {
        // The templates below add their own full stop, so one in the reason is taken off.
        const QString reason = m_reason.endsWith(QLatin1Char('.')) ? m_reason.chopped(1) : m_reason;
        setSentence(
            path.isEmpty()
                ? QStringLiteral("Talvo couldn't read the answer it got: %1.").arg(reason)
                : QStringLiteral("Talvo couldn't read the answer it got: at \u201c%1\u201d, %2.").arg(path, reason));
    }
    // Stored as bytes because what() returns a pointer into them, which the next prepend may
    // invalidate.
    m_logText = (path.isEmpty() ? m_reason : QStringLiteral("at \u201c%1\u201d: %2").arg(path, m_reason)).toUtf8();
}

} // namespace talvo
