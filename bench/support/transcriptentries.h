#pragma once

// The session the transcript benchmarks hold: 70 % tool rows with 80-character summaries and
// 30 % said entries of 600 characters, and loaders that find nothing more.

#include "core/platform/cancellation.h"
#include "core/records/transcript/transcript.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace talvo::bench {

inline const QString job = QStringLiteral("j1");

inline QCoro::Task<TranscriptPage> noPage(std::optional<qint64>, CancellationToken) { co_return TranscriptPage(); }
inline QCoro::Task<TranscriptDetail> noDetail(qint64) { co_return TranscriptDetail(); }

inline TranscriptEntry fixtureEntry(qint64 n)
{
    TranscriptEntry entry;
    entry.n = n;
    if (n % 10 < 7) {
        entry.kind = QStringLiteral("tool");
        entry.tool = n % 2 ? QStringLiteral("bash") : QStringLiteral("edit");
        entry.summary = QStringLiteral("run ") + QString(76, QChar(char16_t(u'a' + n % 26)));
        entry.state = QStringLiteral("done");
        entry.seconds = 1.5;
    } else {
        entry.kind = QStringLiteral("said");
        QString text;
        while (text.size() < 600)
            text += QStringLiteral("words of said text ");
        entry.text = text.left(600);
    }
    return entry;
}

} // namespace talvo::bench
