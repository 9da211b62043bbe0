#pragma once

#include <QString>

namespace talvo {

// The version line: "0.1.0 (42)", "0.1.0" without a build, "build 42" without a version,
// "unknown version" without either. Spaces and tabs around each part are dropped.
QString versionText(const QString &version, const QString &build);

// This build's version line, from the project's version and build number.
QString appVersionText();
// This build's version alone, as the appcast compares it.
QString appVersion();

} // namespace talvo
