#pragma once

#include <QString>

namespace talvo {

struct Outgoing;

// The plain sentence that tells what one GitHub action of a job did.
QString sentence(const Outgoing &outgoing);

} // namespace talvo
