#pragma once

// Reading a notification's user info, where a value of the wrong type counts as absent.

#include <QString>
#include <QVariantMap>

#include <optional>

namespace talvo {

std::optional<QString> userInfoText(const QVariantMap &userInfo, const QString &key);

// A list of texts; a list holding anything but texts counts as absent.
std::optional<QList<QString>> userInfoTexts(const QVariantMap &userInfo, const QString &key);

} // namespace talvo
