/*
 * Checks the text of a publish finding, and that its equality and hash take in all five fields, so
 * findings that differ in one stay separate in a QSet.
 */
#include "core/records/publish.h"

#include <QSet>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using Publish::Finding;

TEST(PublishFinding, TextNamesTheFileTheLineWhenKnownAndTheRule)
{
    // The last flag is false here and true in the next check, and the text shows neither.
    EXPECT_EQ(Finding({QStringLiteral("src/app.env"), 12, QStringLiteral("aws-key"), {}, false}).text(),
              QStringLiteral("src/app.env:12 (aws-key)"));
    EXPECT_EQ(Finding({QStringLiteral("config.yml"), {}, QStringLiteral("generic"), {}, true}).text(),
              QStringLiteral("config.yml (generic)"));
}

TEST(PublishFinding, EqualityAndHashAgreeOnEveryField)
{
    const Finding base{QStringLiteral("a"), 0, QStringLiteral("r"), QString(), false};
    // Each variant changes one field of base, so a failure points to the field that was left out.
    const Finding variants[] = {
        {QStringLiteral("b"), 0, QStringLiteral("r"), QString(), false},
        {QStringLiteral("a"), std::nullopt, QStringLiteral("r"), QString(), false}, // absent, not line 0
        {QStringLiteral("a"), 0, QStringLiteral("s"), QString(), false},
        {QStringLiteral("a"), 0, QStringLiteral("r"), std::nullopt, false}, // absent, not empty
        {QStringLiteral("a"), 0, QStringLiteral("r"), QString(), true},
    };
    QSet<Finding> set{base};
    for (const Finding &variant : variants) {
        EXPECT_NE(variant, base) << variant.text().toStdString();
        // Stricter than QSet needs, as unequal values may share a hash, but it shows that the
        // field feeds the hash.
        EXPECT_NE(qHash(variant), qHash(base)) << variant.text().toStdString();
        set.insert(variant);
    }
    EXPECT_EQ(set.size(), 6);
    EXPECT_TRUE(set.contains(Finding(base)));
}

} // namespace
} // namespace talvo
