#pragma once

#include "recordtesting.h"

namespace talvo::test {

// A JSON fixture under tests/data/records, parsed whole: a list or an object.
inline QJsonValue readRecordFixture(const char *name)
{
    QFile file(QStringLiteral(TALVO_TEST_DATA_DIR "/records/") + QLatin1StringView(name));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing fixture " << name;
        return {};
    }
    return parseJson(file.readAll());
}

} // namespace talvo::test
