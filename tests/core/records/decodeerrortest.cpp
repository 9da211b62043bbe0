#include "core/records/startcondition.h"

#include "recordtesting.h"

namespace talvo {
namespace {

// A reason that is a sentence of its own reaches the user as one; the key path stays in the log.
TEST(DecodeError, SentencesReadAsOneAndTheLogKeepsThePath)
{
    try {
        fromJson<StartCondition>(QByteArray(R"({"account":"a"})"));
        ADD_FAILURE() << "decoded";
    } catch (const DecodeError &error) {
        EXPECT_EQ(error.sentence().toStdString(),
                  "Talvo couldn't read the answer it got. An account condition has a window or onPace true.");
        EXPECT_STREQ(error.what(),
                     "at \u201c"
                     "account\u201d: An account condition has a window or onPace true.");
    }

    DecodeError fragment(QStringLiteral("expected text but found a number"));
    fragment.prependKey(QStringLiteral("status"));
    fragment.prependIndex(3);
    fragment.prependKey(QStringLiteral("jobs"));
    EXPECT_EQ(
        fragment.sentence().toStdString(),
        "Talvo couldn't read the answer it got: at \u201cjobs[3].status\u201d, expected text but found a number.");
    EXPECT_STREQ(fragment.what(), "at \u201cjobs[3].status\u201d: expected text but found a number");
}

} // namespace
} // namespace talvo
