#pragma once

// The Xcode Cloud result of the commits a job pushed, as the runner watches it.

#include "core/records/coding/enumnames.h"
#include "core/records/coding/jsonview.h"

#include <QDateTime>
#include <QString>

#include <optional>

class QJsonValue;

namespace talvo {

struct XcodeCloud
{
    enum class State { pending, passed, failed };

    QString head; // the commit this result is for
    State state = State::pending;
    QString details;
    bool conflict = false; // the failure comes from a conflict with the base branch
    QDateTime checkedAt;
    qint64 rounds = 0; // fix rounds made for Xcode Cloud failures of this job
    bool handedOff = false;
    std::optional<QString> problem; // what stops the runner from handling the failure itself
    qint64 stops = 0; // the runner's own counter

    bool operator==(const XcodeCloud &) const = default;
};

template<>
struct EnumNames<XcodeCloud::State>
{
    static constexpr EnumEntry<XcodeCloud::State> entries[] = {
        {XcodeCloud::State::pending, "pending"},
        {XcodeCloud::State::passed, "passed"},
        {XcodeCloud::State::failed, "failed"},
    };
};

void decodeJson(const QJsonValue &json, XcodeCloud &value);
void decodeJson(const JsonView &json, XcodeCloud &value);
QJsonValue encodeJson(const XcodeCloud &value);

} // namespace talvo
