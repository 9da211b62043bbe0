#pragma once

#include <QString>

// The settings under which remote access keeps what it set up.
namespace talvo::remoteSetting {

inline const QString enabled = QStringLiteral("remote.enabled");
inline const QString hostname = QStringLiteral("remote.hostname");
inline const QString provider = QStringLiteral("remote.provider");
inline const QString domain = QStringLiteral("remote.domain");

} // namespace talvo::remoteSetting
