// The web sign-in: its callback, its deadline, cancelling and replacing it.
#include "core/platform/websignin.h"
#include "core/platform/error.h"

#include "support/awaittask.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace talvo {
namespace {

using test::awaitTask;

// Folds both outcomes into one string, the callback's URL on success and the error's sentence on
// failure, so a test can compare either with a single EXPECT_EQ. An exception that isn't an Error
// passes through.
QString failureOf(QCoro::Task<QUrl> task)
{
    try {
        return awaitTask(std::move(task)).toString();
    } catch (const Error &error) {
        return error.sentence();
    }
}

class WebSignInTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The opener belongs to WebSignIn itself, not to an object, so each test installs one that
        // writes to its own list and answers with its own flag.
        WebSignIn::setPageOpener([this](const QUrl &page) {
            opened.append(page);
            return opens;
        });
    }
    // The sign-in state is static too: one still waiting when a test ends would carry over into
    // the next.
    void TearDown() override { WebSignIn::cancel(); }

    QList<QUrl> opened;
    bool opens = true;
};

TEST_F(WebSignInTest, EndsWithTheCallbackOfItsScheme)
{
    // The timer can fire only once an event loop runs, which is after run() has started waiting.
    // Delivering directly at this point would find no sign-in.
    QTimer::singleShot(0, [] {
        EXPECT_FALSE(WebSignIn::deliver(QUrl(u"talvo://join/sphere.example.com#x"_s)));
        // QUrl lowercases the scheme, so "Talvi-Sphere" matches "talvi-sphere". This delivery ends
        // the wait, which is why the same scheme is refused right after it.
        EXPECT_TRUE(WebSignIn::deliver(QUrl(u"Talvi-Sphere://done?state=s&code=c"_s)));
        EXPECT_FALSE(WebSignIn::deliver(QUrl(u"talvi-sphere://done?state=late"_s)));
    });
    EXPECT_EQ(failureOf(WebSignIn::run(QUrl(u"https://accounts.example.com/page"_s), u"talvi-sphere"_s)),
              u"talvi-sphere://done?state=s&code=c"_s);
    EXPECT_EQ(opened, QList<QUrl>{QUrl(u"https://accounts.example.com/page"_s)});
    EXPECT_FALSE(WebSignIn::isOpen());
}

TEST_F(WebSignInTest, NeverWaitsForEver)
{
    // The browser was closed: the deadline ends the wait.
    EXPECT_EQ(
        failureOf(WebSignIn::run(QUrl(u"https://a.example.com"_s), u"talvi-sphere"_s, std::chrono::milliseconds(20))),
        u"The sign-in didn't finish. Try again."_s);

    QTimer::singleShot(0, [] { WebSignIn::cancel(); });
    EXPECT_EQ(failureOf(WebSignIn::run(QUrl(u"https://a.example.com"_s), u"talvi-sphere"_s)),
              u"The sign-in was cancelled."_s);

    // A second sign-in ends the first as cancelled and takes the callback itself.
    QCoro::Task<QUrl> first = WebSignIn::run(QUrl(u"https://a.example.com"_s), u"talvi-sphere"_s);
    // Queued before the second sign-in starts but fired after it, so the callback finds the second
    // one waiting.
    QTimer::singleShot(0, [] { WebSignIn::deliver(QUrl(u"talvi-sphere://done?state=2"_s)); });
    QCoro::Task<QUrl> second = WebSignIn::run(QUrl(u"https://b.example.com"_s), u"talvi-sphere"_s);
    EXPECT_EQ(failureOf(std::move(first)), u"The sign-in was cancelled."_s);
    EXPECT_EQ(failureOf(std::move(second)), u"talvi-sphere://done?state=2"_s);

    // With the opener answering false, run() fails at once instead of waiting for its deadline,
    // and leaves no sign-in open.
    opens = false;
    EXPECT_EQ(failureOf(WebSignIn::run(QUrl(u"https://a.example.com"_s), u"talvi-sphere"_s)),
              u"The sign-in page couldn't open."_s);
    EXPECT_FALSE(WebSignIn::isOpen());
}

TEST(QueryItemTest, TakesTheFirstItemOfAName)
{
    // The value "a%2Bb+c" reads as "a+b+c": %2B is decoded, while a bare plus stays a plus and
    // doesn't become a space.
    const auto items = queryItems(QUrl(u"x://h?code&state=a%2Bb+c&state=second&empty="_s));
    EXPECT_EQ(queryItemValue(u"state"_s, items), u"a+b+c"_s);
    EXPECT_EQ(queryItemValue(u"code"_s, items), std::nullopt) << "an item without a value";
    EXPECT_EQ(queryItemValue(u"empty"_s, items), QString());
    EXPECT_EQ(queryItemValue(u"State"_s, items), std::nullopt);
    EXPECT_TRUE(queryItems(QUrl(u"x://h"_s)).isEmpty());
}

} // namespace
} // namespace talvo
