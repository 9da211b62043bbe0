#pragma once

#include <QString>

#include <optional>

namespace talvo {

// What the pairing page reads of remote access.
class RemoteAccessState
{
public:
    virtual ~RemoteAccessState() = default;
    virtual bool isOn() const = 0;
    virtual std::optional<QString> hostname() const = 0;
};

} // namespace talvo
