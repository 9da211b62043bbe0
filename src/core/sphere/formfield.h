#pragma once

#include <QList>
#include <QString>

namespace talvo {

// One field of an "application/x-www-form-urlencoded" body: the name unchanged, "=", and
// the value with every character but Unicode letters, marks and digits and "-", ".", "_"
// and "~" written as "%XX" per UTF-8 byte (upper-case hex). Fields are joined with "&".
QString formField(const QString &name, const QString &value);

// Whether version `a` is greater than `b`, part by part from the first; a longer list with
// the same beginning is the greater.
bool versionIsGreater(const QList<qint64> &a, const QList<qint64> &b);

} // namespace talvo
