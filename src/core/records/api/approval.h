#pragma once

#include "core/records/coding/jsonview.h"

#include <QString>

class QJsonValue;

namespace talvo {

// A statement signed by this computer for the runner; all four keys are always written.
struct Approval
{
    QString device;
    QString action;
    QString signedAt;
    QString signature;
    bool operator==(const Approval &) const = default;
};

void decodeJson(const QJsonValue &json, Approval &value);
void decodeJson(const JsonView &json, Approval &value);
QJsonValue encodeJson(const Approval &value);

} // namespace talvo
