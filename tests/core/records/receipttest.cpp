/*
 * Checks the one-line receipts for settled inbox items and permission records: when there is one,
 * what it says and how its time reads in a locale. Two builders supply an item and a permission
 * request, and the tests vary the answer, the done date, the kind and the request. An inbox item
 * has its raw answer interpreted, while a PermissionRecord shows the outcome it stores. Locale and
 * time zone are passed in wherever a time is compared, so the machine's own settings don't affect
 * the result.
 */
#include "core/feed/feedstate.h"
#include "core/records/inbox/inboxitem.h"
#include "core/records/timetext.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

using ItemKind = InboxItem::Kind;

const QDateTime settled(QDate(2026, 3, 9), QTime(15, 41), QTimeZone::utc());
const QLocale us(QStringLiteral("en_US"));

// The space before the marker differs between locale data versions.
QString sameSpaces(QString text) { return text.replace(QChar(0x202f), u' '); }

// Leaving out done gives a settled item, so a test for an open one has to pass std::nullopt. The
// answer goes in with its white space, since trimming is part of what is tested.
InboxItem answered(ItemKind kind, std::optional<QString> answer, std::optional<QDateTime> done = settled)
{
    InboxItem item;
    item.id = QStringLiteral("i1");
    item.kind = kind;
    item.text = QStringLiteral("Run the migrations");
    item.answer = std::move(answer);
    item.done = std::move(done);
    return item;
}

RunnerPermission request(const QString &title, std::optional<QString> detail)
{
    RunnerPermission permission;
    permission.id = QStringLiteral("p1");
    permission.title = title;
    permission.detail = std::move(detail);
    return permission;
}

TEST(Receipt, NothingToReportWithoutADoneDateOrAnAnswer)
{
    // An answer of white space alone counts as no answer, even with a done date. The last check
    // has the answer but no date, as a receipt needs both.
    EXPECT_EQ(answered(ItemKind::question, QStringLiteral(" \n\t ")).receiptText(std::nullopt, us), std::nullopt);
    EXPECT_EQ(answered(ItemKind::question, std::nullopt).receiptText(std::nullopt, us), std::nullopt);
    EXPECT_EQ(answered(ItemKind::question, QStringLiteral("Yes"), std::nullopt).receiptText(std::nullopt, us),
              std::nullopt);
}

TEST(Receipt, AQuestionReadsTheChoiceAndTheTimeInTheLocale)
{
    const InboxItem item = answered(ItemKind::question, QStringLiteral("  Use the staging branch\n"));
    // The white space around the answer is gone from the receipt.
    EXPECT_EQ(sameSpaces(*item.receiptText(std::nullopt, us, QTimeZone::utc())),
              QStringLiteral("You chose: Use the staging branch \u00B7 3:41 PM"));
    // The locale changes only the time, and the words stay English.
    EXPECT_EQ(*item.receiptText(std::nullopt, QLocale(QStringLiteral("de_DE")), QTimeZone::utc()),
              QStringLiteral("You chose: Use the staging branch \u00B7 15:41"));
    // A question never reads its answer as a permission word.
    EXPECT_TRUE(answered(ItemKind::agentQuestion, QStringLiteral("yes"))
                    .receiptText(std::nullopt, us, QTimeZone::utc())
                    ->startsWith(QStringLiteral("You chose: yes \u00B7 ")));
}

TEST(Receipt, APermissionItemReadsTheOutcomeAndItsSubject)
{
    const struct
    {
        // Case and outer white space don't matter, so "YES" and " allow " both read as allowed
        // once. A free reply such as the one about the read replica reads as a denial.
        const char *answer;
        // Without a request the subject is the item's own text. With one it is the trimmed detail,
        // or the title if the detail is absent or blank. The title is not trimmed, which is why "
        // Run a command" leaves two spaces after the colon.
        std::optional<RunnerPermission> permission;
        const char *expected;
    } cases[] = {
        {"YES", std::nullopt, "Allowed once: Run the migrations"},
        {" allow ", std::nullopt, "Allowed once: Run the migrations"},
        {"Always Allow", std::nullopt, "Always allowed: Run the migrations"},
        {"no", std::nullopt, "Denied: Run the migrations"},
        {"Use the read replica instead", std::nullopt, "Denied: Run the migrations"},
        {"Allow", request(QStringLiteral("Run a command"), QStringLiteral("  git push  ")), "Allowed once: git push"},
        {"Allow", request(QStringLiteral(" Run a command"), QStringLiteral(" \n ")), "Allowed once:  Run a command"},
        {"Deny", request(QStringLiteral("Edit a file"), std::nullopt), "Denied: Edit a file"},
    };
    for (const auto &c : cases) {
        const InboxItem item = answered(ItemKind::permission, QString::fromUtf8(c.answer));
        // The expected time comes from hourMinuteText, so the space before PM agrees with the
        // locale data and sameSpaces isn't needed.
        EXPECT_EQ(*item.receiptText(c.permission, us, QTimeZone::utc()),
                  QString::fromUtf8(c.expected) + QStringLiteral(" \u00B7 ")
                      + hourMinuteText(settled, us, QTimeZone::utc()))
            << c.answer;
    }
}

TEST(Receipt, APermissionRecordShowsItsStoredOutcome)
{
    // One record is carried through the whole test and gains a value at each step, so the order of
    // the checks matters: open, closed, blank answer, then a real outcome.
    PermissionRecord record;
    record.job = QStringLiteral("j1");
    record.permission = request(QStringLiteral("Run a command"), QStringLiteral("  git push "));
    EXPECT_EQ(record.receiptText(us), std::nullopt); // open
    record.done = settled;
    EXPECT_EQ(record.receiptText(us), std::nullopt); // closed without an answer (the request went away)
    record.answer = QStringLiteral("  ");
    EXPECT_EQ(record.receiptText(us), std::nullopt);
    // The stored text is already the outcome's wording and appears unchanged before the colon.
    record.answer = QStringLiteral("Always allowed");
    EXPECT_EQ(sameSpaces(*record.receiptText(us, QTimeZone::utc())),
              QStringLiteral("Always allowed: git push \u00B7 3:41 PM"));
    // Without a detail, the title becomes the subject.
    record.permission.detail.reset();
    EXPECT_EQ(*record.receiptText(QLocale(QStringLiteral("de_DE")), QTimeZone::utc()),
              QStringLiteral("Always allowed: Run a command \u00B7 15:41"));
}

} // namespace
} // namespace talvo
