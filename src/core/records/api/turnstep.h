#pragma once

// One step of the assistant's work inside a conversation turn (a tool call, a look-up).

#include "core/records/coding/enumnames.h"
#include "core/records/coding/jsonview.h"

#include <QDateTime>
#include <QString>

#include <optional>

class QJsonValue;

namespace talvo {

struct TurnStep
{
    enum class State { running, done, failed };

    QString turn;
    qint64 index = 0;
    std::optional<QString> action;
    QString text;
    State state = State::done; // a missing or unknown state word reads as done
    std::optional<QDateTime> at;
    std::optional<QString> conversation;
    std::optional<QString> tool;
    std::optional<QString> detail;

    // The step's identity: the turn's id, "#", and the index.
    QString id() const;

    bool operator==(const TurnStep &) const = default;
};

template<>
struct EnumNames<TurnStep::State>
{
    static constexpr EnumEntry<TurnStep::State> entries[] = {
        {TurnStep::State::running, "running"}, {TurnStep::State::done, "done"}, {TurnStep::State::failed, "failed"}};
};

void decodeJson(const QJsonValue &json, TurnStep &value);
void decodeJson(const JsonView &json, TurnStep &value);
QJsonValue encodeJson(const TurnStep &value);

} // namespace talvo
