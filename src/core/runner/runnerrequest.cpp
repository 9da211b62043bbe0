/*
 * Looks up headers of requests and answers by name, ignoring case, through one shared search.
 */
#include "core/runner/runnerrequest.h"

namespace talvo {

namespace {

QByteArray findHeader(const RunnerHeaders &headers, QByteArrayView name)
{
    // The first match wins when a name is repeated; an absent header looks like an empty one.
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return {};
}

} // namespace

QByteArray RunnerRequest::header(QByteArrayView name) const { return findHeader(headers, name); }

QByteArray RunnerResponse::header(QByteArrayView name) const { return findHeader(headers, name); }

} // namespace talvo
