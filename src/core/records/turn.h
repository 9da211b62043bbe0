#pragma once

#include "core/records/coding/enumnames.h"
#include "core/records/coding/jsonview.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace talvo {

// One turn of a conversation between the user and the assistant.
struct Turn
{
    enum class Who { user, talvo };

    QString id = QUuid::createUuid().toString(QUuid::WithoutBraces); // lower-case already
    QDateTime date = QDateTime::currentDateTimeUtc();
    Who who = Who::user;
    QString text; // as shown in the conversation
    std::optional<QList<QString>> jobs; // absent differs from an empty list
    std::optional<bool> voice;
    std::optional<QString> details; // shown apart from the text
    std::optional<QString> conversation;

    // Whether a turn of `turns` has `job` among its jobs.
    static bool listsJob(const QString &job, const QList<Turn> &turns);

    bool operator==(const Turn &) const = default;
};

template<>
struct EnumNames<Turn::Who>
{
    static constexpr EnumEntry<Turn::Who> entries[] = {{Turn::Who::user, "user"}, {Turn::Who::talvo, "talvo"}};
};

void decodeJson(const QJsonValue &json, Turn &value);
void decodeJson(const JsonView &json, Turn &value);
QJsonValue encodeJson(const Turn &value);

} // namespace talvo
