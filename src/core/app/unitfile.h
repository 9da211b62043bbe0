#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace talvo {

// The text of Talvo's user unit for the runner at `talvid`.
QByteArray runnerUnitText(const QString &talvid);

// The value of `key` in systemctl's "show" output ("Key=Value" lines); empty when absent.
QString unitValue(const QString &shown, QStringView key);

// The words of the first ExecStart= line of a unit's [Service] section.
QStringList execStartWords(const QString &unitText);

} // namespace talvo
