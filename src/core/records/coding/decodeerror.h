#pragma once

#include "core/platform/error.h"

#include <QLatin1StringView>
#include <QStringList>

namespace talvo {

// A value that could not be read into a record. It names the key path that failed
// ("jobs[3].status") for the log (what()) and, where the reason is a fragment, in the
// sentence the user sees.
class DecodeError : public Error
{
public:
    explicit DecodeError(QString reason);

    static DecodeError missingKey(QLatin1StringView key);

    // Called while the error travels outwards through the nesting, innermost first.
    void prependKey(QLatin1StringView key);
    void prependKey(const QString &key);
    void prependIndex(qsizetype index);

    QString keyPath() const;
    const QString &reason() const noexcept { return m_reason; }

    // The key path and the reason, for the log.
    const char *what() const noexcept override { return m_logText.constData(); }

private:
    void updateSentence();

    QStringList m_path; // outermost first; indexes are stored as "[n]"
    QString m_reason;
    QByteArray m_logText;
};

} // namespace talvo
