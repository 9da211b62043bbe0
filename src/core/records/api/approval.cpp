#include "core/records/api/approval.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

const auto approvalFields = recordFields<Approval>(field("device", &Approval::device), field("action", &Approval::action),
                                                   field("signedAt", &Approval::signedAt),
                                                   field("signature", &Approval::signature));

} // namespace

void decodeJson(const QJsonValue &json, Approval &value) { approvalFields.decode(json, value); }
QJsonValue encodeJson(const Approval &value) { return approvalFields.encode(value); }

} // namespace talvo
