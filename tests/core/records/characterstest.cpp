#include "core/records/characters.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

TEST(Characters, UpperFirstTakesTheWholeFirstCharacter)
{
    const struct
    {
        QString text;
        QString expected;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral("queued"), QStringLiteral("Queued")},
        // A letter outside the basic plane is a surrogate pair, and has an upper case of its own.
        {QStringLiteral("\U00010428bc"), QStringLiteral("\U00010400bc")},
        // A lone high surrogate stays whole.
        {QString(QChar(0xD801)) + QStringLiteral("x"), QString(QChar(0xD801)) + QStringLiteral("x")},
        // A letter with a combining mark is one character.
        {QStringLiteral("e\u0301cole"), QStringLiteral("E\u0301cole")},
        {QStringLiteral("\U0001F600 ok"), QStringLiteral("\U0001F600 ok")},
        {QStringLiteral("ßa"), QStringLiteral("SSa")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(upperFirst(c.text), c.expected) << c.text.toStdString();
    }
}

} // namespace
} // namespace talvo
