// The announcer: what a screen reader hears without the focus moving.
#include "ui/design/announcer.h"

#include "support/awaittask.h"
#include "ui/design/heardannouncements.h"

#include <QAccessible>
#include <QCoreApplication>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;

// A sentence is one notification shown once, named by the sentence, outside every window
// (Orca speaks it from there, and nothing walking the windows reads it again). Sentences of
// one turn of the event loop are said together; later ones are objects of their own, so the
// earlier names stay what they said. A blank sentence says nothing.
TEST(Announcer, EachSentenceIsANotificationShownOnceWithItsOwnWords)
{
    test::HeardAnnouncements heard;
    announce(u"Talvo didn't catch that"_s);
    EXPECT_TRUE(heard.sentences().isEmpty()) << "said once the event loop turns, with what else came";
    ASSERT_TRUE(test::waitUntil([&] { return !heard.sentences().isEmpty(); }));
    EXPECT_EQ(heard.sentences(), QList<QString>{u"Talvo didn't catch that"_s});

    heard.clear();
    announce(u"Failed: Upload retry."_s);
    announce(u"  "_s);
    announce(u"Done: Release notes."_s);
    ASSERT_TRUE(test::waitUntil([&] { return !heard.sentences().isEmpty(); }));
    EXPECT_EQ(heard.sentences(), QList<QString>{u"Failed: Upload retry. Done: Release notes."_s});

    heard.clear();
    announce(u" "_s);
    announce(u"Both pull requests are ready."_s);
    ASSERT_TRUE(test::waitUntil([&] { return !heard.sentences().isEmpty(); }));
    EXPECT_EQ(heard.sentences(), QList<QString>{u"Both pull requests are ready."_s});
    QCoreApplication::processEvents();
    EXPECT_EQ(heard.sentences().size(), 1) << "said once";
}

// Where a screen reader finds a said sentence: a notification under the application, which
// keeps its words after the next sentence is said.
TEST(Announcer, ASaidSentenceKeepsItsWordsUnderTheApplication)
{
    test::HeardAnnouncements heard;
    announce(u"Done: Release notes."_s);
    ASSERT_TRUE(test::waitUntil([&] { return heard.shown().size() == 1; }));
    announce(u"Failed: Upload retry."_s);
    ASSERT_TRUE(test::waitUntil([&] { return heard.shown().size() == 2; }));

    const QList<QAccessibleInterface *> &objects = heard.shown();
    EXPECT_NE(objects.at(0), objects.at(1));
    EXPECT_EQ(objects.at(0)->text(QAccessible::Name), u"Done: Release notes."_s);
    EXPECT_EQ(objects.at(1)->text(QAccessible::Name), u"Failed: Upload retry."_s);
    for (QAccessibleInterface *object : objects) {
        EXPECT_EQ(object->role(), QAccessible::Notification);
        ASSERT_NE(object->parent(), nullptr);
        EXPECT_EQ(object->parent()->role(), QAccessible::Application);
        EXPECT_FALSE(object->state().invisible);
    }
}

} // namespace
} // namespace talvo
