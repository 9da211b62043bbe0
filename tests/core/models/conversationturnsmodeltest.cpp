/*
 * Checks that a turns model which follows a conversation through its signals ends up showing the
 * same as one newly built over that conversation. Each case is a list of steps run on a fresh
 * TurnsThread; after a step the event loop runs, and the View, which rereads only what the model's
 * signals name, is compared with the new model. The counts of resets and dataChanged signals then
 * pin how the changes were told, not only where they led. A second test reads single roles
 * directly, for streamed text, steps and artifacts that hang on a turn.
 */
#include "core/models/conversationturnsmodel.h"
#include "core/feed/conversationmodel.h"
#include "core/records/api/runnerturn.h"

#include "support/awaittask.h"
#include "support/modelrows.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDebug>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;

// Turn dates are seconds after this fixed instant, so the cases can order turns by small numbers
// and never depend on the real clock.
const QDateTime t0(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc());

Turn turn(const QString &id, Turn::Who who, int second, const QString &text = u"Hi"_s)
{
    Turn made;
    made.id = id;
    made.who = who;
    made.date = t0.addSecs(second);
    made.text = text;
    return made;
}

Turn user(const QString &id, int second) { return turn(id, Turn::Who::user, second); }
Turn reply(const QString &id, int second, const QString &text = u"Done."_s)
{
    return turn(id, Turn::Who::talvo, second, text);
}

// Two calls with the same arguments make equal steps, which the last test needs when it compares a
// StepsRole value with a newly made step.
TurnStep step(const QString &turn, qint64 index, TurnStep::State state = TurnStep::State::running)
{
    TurnStep made{turn, index};
    made.text = u"Reading"_s;
    made.state = state;
    return made;
}

// Ignores the cursor and the limit, so every request gets the whole list. The list is taken by
// value because a coroutine copies such parameters into its frame, where they outlive the caller.
QCoro::Task<QList<Turn>> pageOf(QList<Turn> turns, std::optional<QString>, qint64) { co_return turns; }

// Whether the view shows what a model built afresh shows; else the first row and role where
// they differ.
testing::AssertionResult showsAsBuiltAfresh(const QList<QList<QVariant>> &rows, const QAbstractItemModel &rebuilt)
{
    const QList<QList<QVariant>> expected = shownRows(rebuilt);
    // Checked first, because the loops below use one row number to index both lists.
    if (rows.size() != expected.size())
        return testing::AssertionFailure() << rows.size() << " rows, not " << expected.size();
    // Role names come from a hash, whose keys have no fixed order. Sorting them gives each column
    // the same role here as in View::read, and shownRows has to use that order too.
    QList<int> roles = rebuilt.roleNames().keys();
    std::sort(roles.begin(), roles.end());
    for (qsizetype row = 0; row < rows.size(); ++row) {
        for (qsizetype i = 0; i < roles.size(); ++i) {
            if (rows.at(row).at(i) == expected.at(row).at(i))
                continue;
            QString seen, wanted;
            // The temporary QDebug writes its text out when it is destroyed at the end of the
            // statement, so both strings are complete before the message is built.
            QDebug(&seen) << rows.at(row).at(i);
            QDebug(&wanted) << expected.at(row).at(i);
            return testing::AssertionFailure()
                << "row " << row << ", " << rebuilt.roleNames().value(roles.at(i)).data() << ": "
                << seen.left(100).toStdString() << ", not " << wanted.left(100).toStdString();
        }
    }
    return testing::AssertionSuccess();
}

// What a view shows: the rows as it read them, read again only for the rows and roles the
// model tells. A change the model does not tell leaves it stale.
struct View
{
    // Members are set in the order they are declared, so the rows are first read before any
    // handler is connected. The handlers capture this and have no context object: the view must
    // not be copied or moved, and the model must tell nothing once the view is gone.
    explicit View(QAbstractItemModel &model)
        : model(model)
        , tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal)
        , rows(shownRows(model))
    {
        // Going upwards puts each new row at its final position, since the rows before it are
        // already in place. The empty role list makes read fetch every role.
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex &, int first, int last) {
            for (int row = first; row <= last; ++row)
                rows.insert(row, read(row, {}));
        });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                         [this](const QModelIndex &, int first, int last) { rows.remove(first, last - first + 1); });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] {
            ++resets;
            rows = shownRows(this->model);
        });
        // Counts signals, not rows, so one signal over a range of rows adds 1. An empty role list
        // means, by Qt's convention, that all roles may have changed.
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                             ++changes;
                             for (int row = from.row(); row <= to.row(); ++row)
                                 rows[row] = read(row, roles);
                         });
    }

    // Returns the row's values in sorted role order. Roles that were not told keep the value last
    // read, so a model that changes two roles but names only one leaves the other stale, and the
    // comparison with a fresh model fails.
    QList<QVariant> read(int row, const QList<int> &told) const
    {
        QList<int> roles = model.roleNames().keys();
        std::sort(roles.begin(), roles.end());
        QList<QVariant> values = row < rows.size() && !told.isEmpty() ? rows.at(row) : QList<QVariant>(roles.size());
        for (qsizetype i = 0; i < roles.size(); ++i) {
            if (told.isEmpty() || told.contains(roles.at(i)))
                values[i] = model.data(model.index(row, 0), roles.at(i));
        }
        return values;
    }

    QAbstractItemModel &model;
    QAbstractItemModelTester tester;
    QList<QList<QVariant>> rows;
    // Summed over a whole case, while the count of changes below is set back to 0 before each
    // step.
    int resets = 0;
    int changes = 0;
};

// A conversation whose pages are the turns given, with three turns loaded: a question, its
// reply, and a second question not answered yet.
struct TurnsThread
{
    TurnsThread()
    {
        // Fixes the conversation's clock at 100 seconds, later than any turn in these tests; the
        // latest is dated 9.
        conversation.setTime([] { return t0.addSecs(100); });
        load({user(u"u1"_s, 1), reply(u"r1"_s, 2), user(u"u2"_s, 3)});
    }

    void load(QList<Turn> turns)
    {
        // The page function holds its own copy of the turns, so it does not depend on this call's
        // argument. Loading again replaces the function, and the wait below makes sure the page is
        // in before the next check.
        conversation.setPage(
            [turns](std::optional<QString> before, qint64 limit) { return pageOf(turns, std::move(before), limit); });
        awaitTask(conversation.refresh(false));
    }

    ConversationModel conversation;
};

// Each step is one event-loop turn: its changes, then whatever the loop tells. After every
// step the view shows what a model built afresh shows.
TEST(ConversationTurnsModel, FollowsTheConversationAsAModelBuiltAfresh)
{
    using Step = std::function<void(TurnsThread &)>;
    const auto applyTurn = [](Turn added, bool ended = false) {
        return Step([added, ended](TurnsThread &t) {
            TurnExtras extras;
            extras.ended = ended;
            t.conversation.applyTurn(added, extras);
        });
    };
    const auto stream = [](const QString &turn, int pieces) {
        return Step([turn, pieces](TurnsThread &t) {
            // All pieces are appended without going back to the event loop, so the model has the
            // chance to tell them together as one change.
            for (int i = 0; i < pieces; ++i)
                t.conversation.appendStreamed(turn, u"word "_s);
        });
    };
    const auto addStep = [](TurnStep added) {
        return Step([added](TurnsThread &t) { t.conversation.applyStep(added); });
    };
    const struct
    {
        const char *name;
        QList<Step> steps;
        int resets;
        int lastStepChanges; // dataChanged heard in the last step; -1: any
    } cases[] = {
        {"a turn added at the end, then one dated earlier",
         {applyTurn(reply(u"r2"_s, 4)), applyTurn(user(u"u0"_s, 0))},
         0,
         -1},
        {"a turn changes in place, then moves with its date",
         {applyTurn(reply(u"r1"_s, 2, u"Edited"_s)), applyTurn(reply(u"r1"_s, 9, u"Later"_s))},
         0,
         -1},
        {"text streamed 1,000 times in one loop turn is one change", {stream(u"r9"_s, 1000)}, 0, 1},
        {"text streamed into a listed reply that is still open is one change too",
         {applyTurn(reply(u"r2"_s, 4)), stream(u"r2"_s, 1000)},
         0,
         1},
        {"the listed reply takes over the streamed text", {stream(u"r9"_s, 3), applyTurn(reply(u"r9"_s, 4))}, 0, -1},
        {"a whole reply listed with its stream still shown elsewhere",
         {stream(u"r9"_s, 3), applyTurn(reply(u"r9"_s, 4), true), applyTurn(user(u"u3"_s, 5))},
         0,
         -1},
        {"steps added, shown under the user's last turn until their turn is listed",
         {addStep(step(u"r9"_s, 1)), addStep(step(u"r9"_s, 2)), applyTurn(reply(u"r9"_s, 4)), addStep(step(u"r1"_s, 1)),
          [](TurnsThread &t) { t.conversation.failRunningSteps(); }},
         0,
         -1},
        {"another conversation is one reset",
         {[](TurnsThread &t) { t.conversation.clear(); },
          [](TurnsThread &t) {
              // Clearing and loading are two steps with a loop turn after each, and resets add up
              // over the case, which is why 2 are expected.
              t.load({user(u"v1"_s, 1), reply(u"w1"_s, 2)});
          }},
         2,
         -1},
        {"a fresh page of the same conversation changes rows, no reset",
         {stream(u"r1"_s, 2),
          [](TurnsThread &t) {
              // Shares r1 and u2 with the page loaded first, leaves out u1 and adds r3. The
              // overlap marks it as the same conversation, so the model has to tell row changes.
              t.load({reply(u"r1"_s, 2, u"Edited"_s), user(u"u2"_s, 3), reply(u"r3"_s, 4)});
          }},
         0,
         -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TurnsThread t;
        // Declared before the view so that it is destroyed after it; the view holds a reference to
        // the model.
        ConversationTurnsModel model(t.conversation);
        View view(model);
        for (qsizetype i = 0; i < c.steps.size(); ++i) {
            // Leaves only the last step's signals in the count when the loop ends, which is what
            // lastStepChanges is compared with.
            view.changes = 0;
            c.steps.at(i)(t);
            // Runs what the step queued. Without it the view would be compared before changes put
            // off to the event loop had been told.
            QCoreApplication::processEvents();
            // Built anew after every step, so it can carry nothing over from earlier states and
            // serves as the expected result.
            const ConversationTurnsModel rebuilt(t.conversation);
            ASSERT_TRUE(showsAsBuiltAfresh(view.rows, rebuilt)) << "after step " << i;
        }
        EXPECT_EQ(view.resets, c.resets);
        // A count is given only for the streaming cases, where 1,000 appends must be heard as 1
        // change; elsewhere the number of signals is left open.
        if (c.lastStepChanges >= 0) {
            EXPECT_EQ(view.changes, c.lastStepChanges);
        }
    }
}

TEST(ConversationTurnsModel, ShowsTheTurnAndWhatHangsOnIt)
{
    TurnsThread thread;
    ConversationModel &conversation = thread.conversation;
    // No turn r9 is loaded, so this text and the step below have no row of their own and have to
    // show on u2, the user's last turn, in row 2.
    conversation.appendStreamed(u"r9"_s, u"Thinking"_s);
    conversation.applyStep(step(u"r9"_s, 1));
    // Only the id, the ended mark and the artifacts are filled in. The checks on row 1 expect
    // those to be added to r1 while its text stays as it was loaded.
    RunnerTurn listed;
    listed.id = u"r1"_s;
    listed.ended = true;
    listed.artifacts = QList<ArtifactRef>{{u"a1"_s, 2}};
    conversation.note({listed});
    // Made after all the changes, so the test reads the model's starting state and needs no pass
    // of the event loop.
    const ConversationTurnsModel model(conversation);
    ASSERT_EQ(model.rowCount(), 3);
    const QModelIndex first = model.index(0, 0), second = model.index(1, 0), last = model.index(2, 0);
    EXPECT_EQ(model.data(first, ConversationTurnsModel::TurnRole).value<Turn>(), user(u"u1"_s, 1));
    EXPECT_EQ(model.data(second, Qt::DisplayRole).toString(), u"Done."_s);
    EXPECT_EQ(model.data(second, ConversationTurnsModel::WhoRole).toInt(), int(Turn::Who::talvo));
    EXPECT_TRUE(model.data(second, ConversationTurnsModel::EndedRole).toBool());
    EXPECT_EQ(model.data(second, ConversationTurnsModel::ArtifactsRole).value<QList<ArtifactRef>>(),
              (QList<ArtifactRef>{{u"a1"_s, 2}}));
    // The reply not listed yet streams and works under the user's last turn.
    EXPECT_FALSE(model.data(first, ConversationTurnsModel::StreamedRole).isValid());
    EXPECT_EQ(model.data(last, ConversationTurnsModel::StreamedRole).toString(), u"Thinking"_s);
    EXPECT_EQ(model.data(last, ConversationTurnsModel::StepsRole).value<QList<TurnStep>>(),
              QList<TurnStep>{step(u"r9"_s, 1)});
}

} // namespace
} // namespace talvo::test
