/*
 * Ties the JSON keys of the HTTP request and response heads that travel through the relay to their
 * struct members.
 */
#include "core/records/relay/relayheads.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

const auto requestHeadFields = recordFields<RelayRequestHead>(field("method", &RelayRequestHead::method),
                                                              field("path", &RelayRequestHead::path),
                                                              field("headers", &RelayRequestHead::headers));

// Only the headers of a response carry a default, an empty map; the request table above gives none
// for its three fields.
const auto responseHeadFields =
    recordFields<RelayResponseHead>(field("status", &RelayResponseHead::status),
                                    field("headers", &RelayResponseHead::headers).orDefault(QMap<QString, QString>()));

} // namespace

TALVO_JSON_FROM_FIELDS(RelayRequestHead, requestHeadFields)
TALVO_JSON_FROM_FIELDS(RelayResponseHead, responseHeadFields)

} // namespace talvo
