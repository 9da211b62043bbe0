/*
 * Checks the order in which a runner token is looked for: the file first, then the keyring, which
 * is read sparingly. Sources holds both stores as plain optionals and hands a RunnerToken two
 * callbacks that read them afresh, so a test changes a field between calls and watches what comes
 * back. The callbacks point into Sources, which therefore has to outlive the RunnerToken objects
 * it made, and the read count adds up over them.
 */
#include "core/runner/runnertoken.h"
#include "support/awaittask.h"

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;

// A keyring and a token file that the test fills, counting the keyring's reads.
struct Sources
{
    std::optional<QString> file;
    std::optional<QString> keyring;
    int keyringReads = 0;

    RunnerToken follow()
    {
        return RunnerToken(
            [this](QString service) -> QCoro::Task<std::optional<QString>> {
                EXPECT_EQ(service, u"com.brindle.talvo.runner"_s);
                ++keyringReads;
                // Returning the member itself would let QCoro move the text out of it, and the
                // next read would find it changed.
                co_return std::optional<QString>(keyring);
            },
            [this] { return file; });
    }
};

TEST(RunnerToken, TheFileComesFirstAndTheKeyringIsAskedOncePerFollowAndOnceAfterARefusal)
{
    Sources sources;
    RunnerToken tokens = sources.follow();

    EXPECT_EQ(awaitTask(tokens.find()), std::nullopt);
    EXPECT_EQ(awaitTask(tokens.find()), std::nullopt);
    EXPECT_EQ(sources.keyringReads, 1) << "a declined prompt does not come back on every pass";

    sources.file = u"from-file"_s;
    EXPECT_EQ(awaitTask(tokens.find()), u"from-file"_s);
    EXPECT_EQ(sources.keyringReads, 1) << "the file is read without the keyring";

    // Refused: the same token from the file is no replacement; the keyring is asked once.
    sources.keyring = u"from-file"_s;
    EXPECT_EQ(awaitTask(tokens.replace(u"from-file"_s)), std::nullopt);
    EXPECT_EQ(sources.keyringReads, 2);
    sources.keyring = u"from-keyring"_s;
    // The keyring now holds another token, but its one read after the refusal is spent and the
    // file still has the refused token.
    EXPECT_EQ(awaitTask(tokens.replace(u"from-file"_s)), std::nullopt);
    EXPECT_EQ(sources.keyringReads, 2) << "once after a refusal";
    sources.file = u"new-file"_s;
    EXPECT_EQ(awaitTask(tokens.replace(u"from-file"_s)), u"new-file"_s);
}

TEST(RunnerToken, ATokenStoredInTheKeyringLaterIsFoundByTheNextFollow)
{
    Sources sources;
    RunnerToken first = sources.follow();
    EXPECT_EQ(awaitTask(first.find()), std::nullopt);

    sources.keyring = u"stored-later"_s;
    RunnerToken next = sources.follow();
    EXPECT_EQ(awaitTask(next.find()), u"stored-later"_s);

    RunnerToken refused = sources.follow();
    sources.keyring = u"after-refusal"_s;
    EXPECT_EQ(awaitTask(refused.replace(u"stored-later"_s)), u"after-refusal"_s);
    EXPECT_EQ(sources.keyringReads, 3);
}

} // namespace
} // namespace talvo::test
