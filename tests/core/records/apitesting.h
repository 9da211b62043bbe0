#pragma once

// Helpers for the tests of the runner's API records.

#include "core/records/coding/json.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace talvo::test {

// A copy of `root` with the value at `path` ("accounts.0.agent") replaced, or removed when
// `value` is absent.
inline QJsonValue edited(const QJsonValue &root, QStringView path, const std::optional<QJsonValue> &value)
{
    const qsizetype dot = path.indexOf(u'.');
    const QStringView head = dot < 0 ? path : path.first(dot);
    if (root.isArray()) {
        QJsonArray array = root.toArray();
        const qsizetype index = head.toInt();
        if (index < 0 || index >= array.size()) {
            ADD_FAILURE() << "no element " << index << " to edit";
            return root;
        }
        if (dot < 0)
            value ? array.replace(index, *value) : array.removeAt(index);
        else
            array.replace(index, edited(array.at(index), path.sliced(dot + 1), value));
        return array;
    }
    QJsonObject object = root.toObject();
    const QString key = head.toString();
    if (dot < 0)
        value ? void(object.insert(key, *value)) : object.remove(key);
    else
        object.insert(key, edited(object.value(key), path.sliced(dot + 1), value));
    return object;
}

inline QJsonValue edited(const QJsonValue &root, const char *path, const std::optional<QJsonValue> &value)
{
    return edited(root, QString::fromLatin1(path), value);
}

// The key path of the error that decoding as T gives, or "decoded".
template<class T>
std::string decodeFailure(const QJsonValue &json)
{
    try {
        fromJson<T>(json);
    } catch (const DecodeError &error) {
        return error.keyPath().toStdString();
    }
    return "decoded";
}

inline QDateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc());
}

// Compact JSON, for readable failure messages.
inline std::string compact(const QJsonValue &value) { return serializeJson(value).toStdString(); }

} // namespace talvo::test
