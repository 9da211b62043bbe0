/*
 * Checks that the transcript model keeps up with a live session's store while entries arrive,
 * grow, get trimmed and are filtered. The fixture feeds events straight into the session; the
 * model gathers them and tells its views when the event loop next runs, so the tests spin the loop
 * before they compare. A random run compares the model with a fresh one on the same session, and
 * fixed cases check the exact signals and their order.
 */
#include "core/models/transcriptmodel.h"

#include "core/feed/livesession.h"
#include "support/awaittask.h"
#include "support/transcriptpages.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;
using Filter = TranscriptEntry::Filter;
using Role = TranscriptModel::Role;

const QString jobId = u"j1"_s;

// Every row as the roles show it.
QList<QList<QVariant>> shown(const TranscriptModel &model)
{
    QList<QList<QVariant>> rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        QList<QVariant> values;
        for (int role : {int(Qt::DisplayRole), int(Role::KindRole), int(Role::WritingRole), int(Role::RevisionRole),
                         int(Role::NumberRole)})
            values.append(model.data(model.index(row), role));
        // Keeps just whether the entry role and entryAt agree, so a mismatch in either model shows
        // up as a differing row.
        values.append(
            QVariant(model.data(model.index(row), Role::EntryRole).value<TranscriptEntry>() == model.entryAt(row)));
        rows.append(values);
    }
    return rows;
}

struct Fixture
{
    explicit Fixture(qsizetype limit = 2000)
        : session(jobId, pages.load(), pages.loadDetail(), {}, [&] {
            LiveSession::Limits limits;
            limits.entries = limit;
            return limits;
        }())
    {
    }
    void event(TranscriptEntry entry) { session.apply(TranscriptEvent{jobId, std::move(entry), {}, {}}); }
    void append(qint64 n, const QString &text) { session.apply(TranscriptEvent{jobId, {}, n, text}); }

    // Must stay declared before session: members are built in this order, and session's
    // constructor takes its loaders from pages.
    TranscriptPages pages;
    LiveSession session;
};

// Numbers run from 1 to 59, since the upper bound is excluded. With so few, entries often repeat a
// number or arrive out of order, which tests replacing and inserting in the middle as well as
// adding at the end.
TranscriptEntry randomEntry(QRandomGenerator &random)
{
    static const QString kinds[] = {u"said"_s, u"tool"_s, u"start"_s, u"thought"_s, u"plan"_s};
    static const QString tools[] = {u"bash"_s, u"edit"_s, u"read"_s, u"WebFetch"_s};
    TranscriptEntry entry = transcriptEntry(random.bounded(1, 60), kinds[random.bounded(5)], "t");
    entry.tool = tools[random.bounded(4)];
    return entry;
}

TEST(TranscriptModel, FollowsTheStoreAsAFreshModelWouldShowIt)
{
    // The fixed seed makes each run repeat the same sequence, so the run and turn in a failure
    // message can be reproduced.
    QRandomGenerator random(39);
    for (int run = 0; run < 20; ++run) {
        // About half the runs allow 15 entries, far below the 59 possible numbers, so trimming
        // happens often; 2000 is never reached.
        Fixture f(random.bounded(2) ? 2000 : 15);
        TranscriptModel model(f.session);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setFilter(Filter(random.bounded(7)));
        for (int turn = 0; turn < 30; ++turn) {
            for (int i = random.bounded(1, 8); i > 0; --i) {
                if (random.bounded(3) == 0)
                    f.append(random.bounded(1, 60), u"+"_s);
                else
                    f.event(randomEntry(random));
            }
            // The filter sometimes changes while the events above are still pending, so both must
            // come out right together.
            if (random.bounded(5) == 0)
                model.setFilter(Filter(random.bounded(7)));
            spinFor(std::chrono::milliseconds(0));
            // A new model reads the session as it is now, which makes it the reference for the one
            // updated step by step.
            TranscriptModel fresh(f.session);
            fresh.setFilter(model.filter());
            ASSERT_EQ(shown(model), shown(fresh)) << "run " << run << " turn " << turn;
        }
    }
}

TEST(TranscriptModel, OneInsertionAndOneChangePerTurn)
{
    Fixture f;
    for (int n = 1; n <= 20; ++n)
        f.event(transcriptEntry(n, u"said"_s, "x"));
    TranscriptModel model(f.session);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // These 500 appends touch entries 3 to 12, which are rows 2 to 11, and must merge into one
    // change over that range.
    for (int round = 0; round < 50; ++round)
        for (int n = 3; n <= 12; ++n)
            f.append(n, u"y"_s);
    // Ten new entries after the first twenty must likewise arrive as one insertion, of rows 20 to
    // 29.
    for (int n = 21; n <= 30; ++n)
        f.event(transcriptEntry(n, u"said"_s, "x"));
    EXPECT_EQ(inserted.count() + changed.count(), 0); // nothing until the turn ends
    spinFor(std::chrono::milliseconds(0));
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 20);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 29);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 2);
    EXPECT_EQ(changed.at(0).at(1).toModelIndex().row(), 11);
    EXPECT_EQ(model.data(model.index(9), Role::WritingRole), false);
    EXPECT_EQ(model.data(model.index(11), Role::WritingRole), true); // 12 had the latest append
}

TEST(TranscriptModel, ATrimTellsWhatIsPendingFirst)
{
    Fixture f(4);
    TranscriptModel model(f.session);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setFilter(Filter::said);
    // Both handlers write to one list because the order between insertions and removals matters
    // here, which two separate spies would not show.
    QList<QString> heard;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex &, int first, int last) {
        heard << u"inserted %1-%2"_s.arg(first).arg(last);
    });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex &, int first, int last) {
        heard << u"removed %1-%2"_s.arg(first).arg(last);
    });
    f.event(transcriptEntry(1, u"said"_s));
    f.event(transcriptEntry(2, u"tool"_s));
    f.event(transcriptEntry(3, u"said"_s));
    f.event(transcriptEntry(4, u"said"_s));
    spinFor(std::chrono::milliseconds(0));
    // Three of the four entries pass the filter, so the tool entry takes no row and the range ends
    // at 2.
    EXPECT_EQ(heard, (QList<QString>{u"inserted 0-2"_s}));
    f.event(transcriptEntry(5, u"said"_s)); // 1 goes: 5 comes in first, then 1 leaves
    // Checked before the loop spins: a trim can't wait for the end of the turn, and the pending
    // insertion has to be told before the removal so that row numbers stay valid.
    EXPECT_EQ(heard, (QList<QString>{u"inserted 0-2"_s, u"inserted 3-3"_s, u"removed 0-0"_s}));
    spinFor(std::chrono::milliseconds(0));
    EXPECT_EQ(heard.size(), 3);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.rowOf(1), std::nullopt);
    EXPECT_EQ(model.rowOf(2), std::nullopt); // not a said entry
    // Entries 3, 4 and 5 remain as rows 0 to 2.
    EXPECT_EQ(model.rowOf(5), 2);
}

TEST(TranscriptModel, RowKinds)
{
    using K = TranscriptModel::RowKind;
    // Kinds are matched exactly: "Tool" with a capital and an empty kind both fall back to plain.
    const std::pair<const char16_t *, K> kinds[] = {
        {u"start", K::start}, {u"said", K::said},   {u"thought", K::thought}, {u"you", K::you}, {u"plan", K::plan},
        {u"tool", K::tool},   {u"asked", K::asked}, {u"Tool", K::plain},      {u"", K::plain},
    };
    for (const auto &[kind, row] : kinds)
        EXPECT_EQ(TranscriptModel::rowKind(transcriptEntry(1, QString::fromUtf16(kind))), row);
}

} // namespace
} // namespace talvo::test
