/*
 * Jobs go through the program's own toJson, while the other objects are written key by key with
 * fixed texts, so a test varies just ids, hours and a few fields. arrayBytes turns the objects
 * into the bytes of a list, and ids reads job rows back as ids to compare.
 */
#pragma once

// The runner's answers as the connected load and the kept file see them: job objects with
// their extras beside them, inbox items, watch notices and conversations, as JSON bytes.

#include "core/feed/jobrows.h"
#include "core/records/coding/json.h"
#include "core/records/job.h"
#include "core/records/jobfixture.h"

#include <QJsonArray>
#include <QJsonObject>

#include <initializer_list>

namespace talvo::test {

// A job made at `hour`, as the runner lists it; `mode` is one of its extras.
inline QJsonObject jobObject(const QString &id, int hour, Job::Status status = Job::Status::done,
                             const QString &mode = QStringLiteral("plan"))
{
    Job job = makeJob(status);
    job.id = id;
    job.created = at(hour);
    QJsonObject object = toJson(job).toObject();
    // Inserted after the conversion, beside the job's own keys; insert would replace a key of the
    // same name.
    object.insert(QStringLiteral("mode"), mode);
    return object;
}

// An open item has no "done" key at all, rather than a null one; the key appears just when a time
// is passed.
inline QJsonObject inboxObject(const QString &id, int hour, const QString &headline = QStringLiteral("Look"),
                               const std::optional<QDateTime> &done = std::nullopt)
{
    QJsonObject object{{QStringLiteral("id"), id},
                       {QStringLiteral("kind"), QStringLiteral("question")},
                       {QStringLiteral("job"), QString()},
                       {QStringLiteral("title"), QStringLiteral("Which way?")},
                       {QStringLiteral("text"), QStringLiteral("Choose one.")},
                       {QStringLiteral("options"), QJsonArray{QStringLiteral("A"), QStringLiteral("B")}},
                       {QStringLiteral("created"), toJson(at(hour))},
                       {QStringLiteral("headline"), headline}};
    if (done)
        object.insert(QStringLiteral("done"), toJson(*done));
    return object;
}

// Each notice is created at the same hour, so two of them cannot be told apart by time.
inline QJsonObject watchObject(const QString &id, const std::optional<QDateTime> &done = std::nullopt)
{
    QJsonObject object{{QStringLiteral("kind"), QStringLiteral("watch")},
                       {QStringLiteral("id"), id},
                       {QStringLiteral("title"), QStringLiteral("Sentry")},
                       {QStringLiteral("text"), QStringLiteral("A new crash")},
                       {QStringLiteral("created"), toJson(at(9))}};
    if (done)
        object.insert(QStringLiteral("done"), toJson(*done));
    return object;
}

inline QJsonObject conversationObject(const QString &id, const QString &title)
{
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("title"), title}};
}

// Keeps the order of the arguments, so a test decides the order in which the list arrives.
inline QByteArray arrayBytes(std::initializer_list<QJsonObject> objects)
{
    QJsonArray array;
    for (const QJsonObject &object : objects)
        array.append(object);
    return serializeJson(array);
}

// Keeps the order of the rows, so comparing the result checks sorting as well as content.
inline QList<QString> ids(const JobRows &jobs)
{
    QList<QString> ids;
    for (const Job &job : jobs)
        ids.append(job.id);
    return ids;
}

} // namespace talvo::test
