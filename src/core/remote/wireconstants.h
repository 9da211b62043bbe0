#pragma once

// Values that this computer and its peers must hold byte for byte alike: the labels of the
// relay's key derivation and the tag lines of signed approvals. Changing one breaks every
// peer that still holds the old value.

#include <string_view>

namespace talvo::wire {

namespace detail {

constexpr bool isLabelText(std::string_view text)
{
    for (const char character : text)
        if (!((character >= 'a' && character <= 'z') || (character >= '0' && character <= '9') || character == '-'))
            return false;
    return !text.empty();
}

// A tag line: lower-case letters and hyphens, then exactly one line feed at the end.
constexpr bool isTagLine(std::string_view line)
{
    if (line.size() < 2 || line.back() != '\n')
        return false;
    for (const char character : line.substr(0, line.size() - 1))
        if (!((character >= 'a' && character <= 'z') || character == '-'))
            return false;
    return true;
}

} // namespace detail

// HKDF info texts of the relay handshake, one per derived key.
inline constexpr std::string_view relayHelloLabel = "talvo-relay-hello1";
inline constexpr std::string_view relayWelcomeLabel = "talvo-relay-welcome1";
inline constexpr std::string_view relayPhoneToMacLabel = "talvo-relay-phone2mac1";
inline constexpr std::string_view relayMacToPhoneLabel = "talvo-relay-mac2phone1";

static_assert(relayHelloLabel.size() == 18 && detail::isLabelText(relayHelloLabel));
static_assert(relayWelcomeLabel.size() == 20 && detail::isLabelText(relayWelcomeLabel));
static_assert(relayPhoneToMacLabel.size() == 22 && detail::isLabelText(relayPhoneToMacLabel));
static_assert(relayMacToPhoneLabel.size() == 22 && detail::isLabelText(relayMacToPhoneLabel));
static_assert(relayPhoneToMacLabel != relayMacToPhoneLabel);

// The first line of each kind of signed approval, its line feed included.
inline constexpr std::string_view revokeDeviceTag = "revoke-old-device\n";
inline constexpr std::string_view confirmTag = "inbox-agree\n";
inline constexpr std::string_view publishTag = "publish-job\n";
inline constexpr std::string_view connectionTag = "connection-end\n";
inline constexpr std::string_view pairInviteTag = "pair-invitation\n";

static_assert(revokeDeviceTag.size() == 17 + 1 && detail::isTagLine(revokeDeviceTag));
static_assert(confirmTag.size() == 11 + 1 && detail::isTagLine(confirmTag));
static_assert(publishTag.size() == 11 + 1 && detail::isTagLine(publishTag));
static_assert(connectionTag.size() == 14 + 1 && detail::isTagLine(connectionTag));
static_assert(pairInviteTag.size() == 15 + 1 && detail::isTagLine(pairInviteTag));
static_assert(confirmTag != publishTag);

// The first line of every signed control-plane request; the service holds the same value.
inline constexpr std::string_view controlPlaneSigningTag = "talvo-signed-1";

static_assert(controlPlaneSigningTag.size() == 14 && detail::isLabelText(controlPlaneSigningTag));

} // namespace talvo::wire
