#pragma once

// Helpers of the endpoint tests: record fixtures as answer bodies, and any endpoint's task
// as one that gives nothing or a short description of its outcome.

#include "core/records/coding/json.h"
#include "core/runner/runnererror.h"

#include <QCoroTask>
#include <QFile>

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace talvo::test {

// A record fixture as an answer body, whole or one key of it: ("api-status.json", "models").
inline QByteArray recordBytes(const char *file, const char *key = nullptr)
{
    QFile data(QStringLiteral(TALVO_TEST_DATA_DIR "/records/") + QLatin1StringView(file));
    if (!data.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing fixture " << file;
        return {};
    }
    const QByteArray bytes = data.readAll();
    return key ? serializeJson(parseJson(bytes).toObject().value(QLatin1StringView(key))) : bytes;
}

template<class T>
QCoro::Task<void> dropped(QCoro::Task<T> task)
{
    co_await std::move(task);
}

} // namespace talvo::test
