#pragma once

#include "core/records/coding/json.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace talvo::test {

// A JSON fixture under tests/data/records, parsed.
inline QJsonValue readRecordFixture(const char *name)
{
    QFile file(QStringLiteral(TALVO_TEST_DATA_DIR "/records/") + QLatin1StringView(name));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing fixture " << name;
        return {};
    }
    return parseJson(file.readAll());
}

inline QJsonValue json(const char *text)
{
    return parseJson(QByteArray(text));
}

} // namespace talvo::test
