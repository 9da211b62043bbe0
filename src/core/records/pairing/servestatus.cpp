/*
 * Maps the JSON of a serve status onto nested records, with one key table per record. Decoding
 * goes down from Web through Handlers to Proxy, each level using the table of its own record.
 */
#include "core/records/pairing/servestatus.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

const auto tcpFields =
    recordFields<ServeStatus::TCPHandler>(field("TCPForward", &ServeStatus::TCPHandler::tcpForward),
                                          field("TerminateTLS", &ServeStatus::TCPHandler::terminateTLS));

const auto handlerFields = recordFields<ServeStatus::Handler>(field("Proxy", &ServeStatus::Handler::proxy));

const auto webFields = recordFields<ServeStatus::Web>(field("Handlers", &ServeStatus::Web::handlers));

// The Foreground values stay raw objects, so a wrong type deep inside a nested status doesn't fail
// the decoding of the outer one.
const auto statusFields = recordFields<ServeStatus>(field("TCP", &ServeStatus::tcp), field("Web", &ServeStatus::web),
                                                    field("AllowFunnel", &ServeStatus::allowFunnel),
                                                    field("Foreground", &ServeStatus::foreground));

} // namespace

TALVO_JSON_FROM_FIELDS(ServeStatus::TCPHandler, tcpFields)
TALVO_JSON_FROM_FIELDS(ServeStatus::Handler, handlerFields)
TALVO_JSON_FROM_FIELDS(ServeStatus::Web, webFields)
TALVO_JSON_FROM_FIELDS(ServeStatus, statusFields)

} // namespace talvo
