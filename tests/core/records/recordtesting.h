#pragma once

// Small helpers shared by the record tests.

#include "core/records/coding/json.h"

#include <QFile>

#include <gtest/gtest.h>

namespace talvo::test {

inline QJsonValue json(const char *text) { return parseJson(QByteArray(text)); }

inline QJsonObject fixture(const char *name)
{
    QFile file(QStringLiteral(TALVO_TEST_DATA_DIR "/records/") + QLatin1StringView(name));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing fixture " << name;
        return {};
    }
    return parseJson(file.readAll()).toObject();
}

// Decodes as T and encodes again.
template<class T>
QJsonValue reencode(const QJsonValue &value)
{
    return encodeJson(fromJson<T>(value));
}

using Reencode = QJsonValue (*)(const QJsonValue &);

// The key path of the decoding error, or "decoded" when it did not fail.
inline std::string failurePath(Reencode decode, const QJsonValue &value)
{
    try {
        decode(value);
    } catch (const DecodeError &error) {
        return error.keyPath().toStdString();
    }
    return "decoded";
}

inline std::string text(const QJsonValue &value) { return serializeJson(value).toStdString(); }

} // namespace talvo::test
