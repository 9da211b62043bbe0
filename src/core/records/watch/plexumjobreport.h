#pragma once

// What one job did with Plexum, as the runner reports it beside the job: the tools it
// called, whether Plexum's context was ready, the sessions it saved and what Plexum had
// no answer for. Read key by key; a report never fails to read.

#include "core/records/coding/jsonview.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

class QJsonValue;

namespace talvo {

struct PlexumJobReport
{
    struct Gaps
    {
        struct Failure
        {
            QString tool;
            QString error;
            bool operator==(const Failure &) const = default;
        };

        QList<QString> noResults;
        QList<QString> missing;
        QList<QString> unknownFiles;
        QList<Failure> failed;
        std::optional<QDateTime> sent;
        std::optional<QString> session;
        std::optional<QString> notSent;

        // One line per item: "No results: …", "Not in the graph: …", "A file it didn't
        // know: …", "<tool> failed: <error>", in that order.
        QStringList lines() const;
        // Whether and how the gaps went to Plexum, or nothing when neither is known.
        std::optional<QString> sendLine() const;
        bool hasItems() const;

        bool operator==(const Gaps &) const = default;
    };

    std::optional<bool> connected;
    QMap<QString, qint64> calls; // calls per Plexum tool
    std::optional<bool> context;
    QList<QString> saved; // ids of the sessions saved to Plexum
    std::optional<Gaps> gaps;
    std::optional<QString> unreachable;

    // Nothing worth a section: no calls, no saved session, no ready context, no gap and
    // no word of Plexum being out of reach.
    bool isEmpty() const;
    // The headline: "Asked Plexum 9 times: c 5, a 2, b 2", or what it didn't ask.
    QString callsSummary() const;

    bool operator==(const PlexumJobReport &) const = default;
};

// One line of the per-job Plexum section, top to bottom, and how it is shown.
struct PlexumReportRow
{
    enum class Kind {
        warning, // Plexum was out of reach
        detail, // the headline, the context and the saved sessions
        heading, // "Where the graph fell short"
        gap, // one bullet
        sendLine, // whether the gaps were sent
    };

    Kind kind;
    QString text;

    bool operator==(const PlexumReportRow &) const = default;
};

QList<PlexumReportRow> plexumReportRows(const PlexumJobReport &report);

void decodeJson(const QJsonValue &json, PlexumJobReport::Gaps::Failure &value);
void decodeJson(const JsonView &json, PlexumJobReport::Gaps::Failure &value);
QJsonValue encodeJson(const PlexumJobReport::Gaps::Failure &value);
void decodeJson(const QJsonValue &json, PlexumJobReport::Gaps &value);
void decodeJson(const JsonView &json, PlexumJobReport::Gaps &value);
QJsonValue encodeJson(const PlexumJobReport::Gaps &value);
void decodeJson(const QJsonValue &json, PlexumJobReport &value); // never throws
void decodeJson(const JsonView &json, PlexumJobReport &value); // never throws
QJsonValue encodeJson(const PlexumJobReport &value);

} // namespace talvo
