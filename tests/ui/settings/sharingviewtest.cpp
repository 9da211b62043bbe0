/*
 * Drives the sharing settings page over a SharingModel whose runner is a FakeRunner with canned
 * JSON answers, and checks the rows, footers, selects and sentences that come out. A test
 * registers its answers first, puts the model from make() into the fixture, builds a view on it
 * and waits for the load to end before it looks at the page. What the page sends is read back from
 * the runner's recorded requests, and what it publishes to the workspace from the fixture's own
 * list. Saving and loading take effect later, so their results are waited for.
 */
#include "core/feed/feedstore.h"
#include "core/feed/followedrunner.h"
#include "core/platform/error.h"
#include "core/settings/sharingmodel.h"
#include "support/awaittask.h"
#include "support/fakerunner.h"
#include "support/screens.h"
#include "ui/settings/setabout.h"
#include "ui/settings/setcard.h"
#include "ui/settings/setgroup.h"
#include "ui/settings/setmeter.h"
#include "ui/settings/setrow.h"
#include "ui/settings/setselect.h"
#include "ui/settings/setswitch.h"
#include "ui/settings/sharingsettingsview.h"

#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

SphereMember member(const QString &owner, bool active)
{
    SphereMember made;
    made.talvi = u"talvi-"_s + owner;
    made.owner = owner;
    made.active = active;
    return made;
}

// rest is spliced in raw before the closing brace, after a comma that is already written, so it
// must hold at least one complete member and no comma at either end; an empty rest would make the
// JSON invalid. Only "on" varies in the settings.
QByteArray mac(bool on, const QByteArray &rest)
{
    return R"({"settings":{"on":)" + QByteArray(on ? "true" : "false")
        + R"(,"when":["away","schedule"],"who":"people","people":["mia","zed"],"allowed":[],"jobsAtOnce":2,)"
          R"("size":"small","work":"reviews","maxMinutes":60},)"
        + rest + "}";
}

const QByteArray twoGuests =
    R"("ready":true,"jobs":[)"
    R"({"correlationId":"g1","fromOwner":"mia","title":"Fix login","repo":"acme/web","agent":"claude",)"
    R"("started":"2026-03-02T09:48:00Z","state":"running"},)"
    R"({"correlationId":"g2","fromOwner":"al","title":"Review #41","repo":"acme/api/","agent":"codex",)"
    R"("started":"2026-03-02T09:30:00Z","state":"paused"}],)"
    R"("week":{"jobs":3,"wallSeconds":3900,"costCents":0},"waiting":["bo","zed","mia"])";

// Two accounts have a grant and two have none. The first grant's share of 20 is one of the steps
// the select offers; the second's share of 25 and budget of 12345 cents are not, which brings out
// the choices of their own. Of the two without a grant, only Max carries a why.
const QByteArray grants =
    R"({"grants":[)"
    R"({"id":"g1","label":"API","account":"api","who":"everyone","share":20,"extra":0,"budgetCents":40000,)"
    R"("resetsDay":1,"resets":"2026-04-01T00:00:00Z","limitCents":0,"usedCents":{"mia":5000,"al":5000}},)"
    R"({"id":"g2","label":"Work","account":"work","who":"mia","share":25,"extra":5,"budgetCents":12345,)"
    R"("resetsDay":1,"resets":"2026-04-01T00:00:00Z","limitCents":0,"usedCents":{},"keyInVault":false}],)"
    R"("accounts":[{"id":"api","agent":"claude","name":"API","plan":"api"},)"
    R"({"id":"work","agent":"codex","name":"Work","plan":"api"},)"
    R"({"id":"cursor","agent":"cursor","name":"Team","plan":"api"},)"
    R"({"id":"max","agent":"claude","name":"Max","plan":"max","why":"A plan can't be lent."}],"key":true})";

// Members go in reverse order, so the model is destroyed before the source and store it was made
// from. The runner comes first because the constructor body reads its address.
class SharingView : public testing::Test
{
protected:
    SharingView() { source.setURL(runner.base().toString()); }

    // The caller must put the result in the model member, since show() waits on that one. Some
    // workspace callbacks hold this, so a model must not be used beyond its fixture.
    std::unique_ptr<SharingModel> make()
    {
        SharingModel::Workspace workspace;
        workspace.name = [] { return std::optional<QString>(u"Acme"_s); };
        workspace.ownOwner = [] { return std::optional<QString>(u"me"_s); };
        workspace.members = [] {
            return QList<SphereMember>{member(u"mia"_s, true), member(u"me"_s, true), member(u"al"_s, true),
                                       member(u"bo"_s, false)};
        };
        workspace.refresh = []() -> QCoro::Task<> { co_return; };
        // The flag is recorded before the throw, so a refused publish still shows in published and
        // a test can wait for it. The co_return makes this a coroutine, which is why the error
        // reaches whoever awaits the task and isn't thrown at the call itself.
        workspace.publishCard = [this](bool accepts) -> QCoro::Task<> {
            published.append(accepts);
            if (outsideWorkspace)
                throw Error(u"This Talvo isn't in a Talvosphere."_s);
            co_return;
        };
        return std::make_unique<SharingModel>(source, store, std::move(workspace));
    }

    // Gives the first descendant of the asked type with exactly this accessible name, or null,
    // which tests also use to prove that something is absent. isVisibleTo() tells whether the
    // widget would show if its container did, so a hidden namesake is passed over.
    template<class W = QWidget>
    static W *named(QWidget &in, const QString &name)
    {
        for (W *widget : in.findChildren<W *>())
            if (widget->accessibleName() == name && widget->isVisibleTo(&in))
                return widget;
        return nullptr;
    }

    // Follows the card's order and skips hidden rows and rows of another type. A SetRow without a
    // label still counts, as an empty string.
    static QStringList rowLabels(SetGroup &group)
    {
        QStringList labels;
        for (QWidget *row : group.card().rows())
            if (auto *setRow = qobject_cast<SetRow *>(row); setRow && row->isVisibleTo(&group))
                labels.append(setRow->label());
        return labels;
    }

    int posts() const
    {
        int count = 0;
        for (const RecordedRequest &request : runner.requests())
            count += request.method == "POST";
        return count;
    }

    // Waits on the model member, so that must be set before. A failed ASSERT leaves only this
    // function, not the test that called it. The height follows the size hint only after the load,
    // when the rows that came with it can be measured.
    void show(SharingSettingsView &view)
    {
        view.resize(560, 900);
        view.show();
        ASSERT_TRUE(waitUntil([&] { return model->mac().has_value() && model->grants().has_value(); }));
        ASSERT_TRUE(runner.passLaterRequest()); // the load has ended
        view.resize(560, view.sizeHint().height());
    }

    FakeRunner runner;
    FeedStore store;
    FollowedRunner source{store};
    QList<bool> published;
    bool outsideWorkspace = false; // the member card can't be published
    std::unique_ptr<SharingModel> model;
    const QDateTime now{QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc()};
};

// The mac record is neither on nor ready, so the switch is there but disabled, and the people,
// timing and guest rows stay away. The usage groups come from the grants record and show all the
// same.
TEST_F(SharingView, OffShowsOnlyTheSwitchAndTheUsageGroups)
{
    runner.on("GET", "/v1/talvid/sharing/mac", FakeAnswer::json(200, mac(false, R"("ready":false,"jobs":[])")));
    runner.on("GET", "/v1/talvid/sharing/grants", FakeAnswer::json(200, grants));
    runner.on("GET", "/v1/talvid/sharing/shared", FakeAnswer::json(200, R"({"shares":[],"takesShares":true})"));
    model = make();
    SharingSettingsView view(*model, [this] { return now; });
    show(view);
    saveScreen(&view, u"settings-sharing-off"_s);

    EXPECT_FALSE(view.messageGroup().isVisibleTo(&view));
    EXPECT_EQ(rowLabels(view.computerGroup()), QStringList{u"Share this computer with Acme"_s});
    auto *sharing = named<SetSwitch>(view, u"Share this computer with Acme"_s);
    ASSERT_TRUE(sharing);
    EXPECT_FALSE(sharing->isEnabled()) << "no image and not ready: nothing to share";
    EXPECT_TRUE(view.computerGroup().footer()->startsWith(u"Let people in Acme run jobs"_s));
    EXPECT_FALSE(view.guestsGroup().isVisibleTo(&view));

    // Every shared account says this computer must be shared too; the kept one stands apart.
    QStringList lines;
    // The search goes through all levels. A SetAbout that hangs directly on the group is left out,
    // so lines holds just the texts nested deeper.
    for (SetAbout *about : view.usageGroup().findChildren<SetAbout *>())
        if (about->isVisibleTo(&view.usageGroup()) && about->parent() != &view.usageGroup())
            lines.append(about->text());
    // Mia's 5000 and Al's 5000 cents make 10000 of a budget of 40000, which is 25%. Use can exceed
    // the share of 20% and is shown unclipped.
    EXPECT_TRUE(lines.contains(u"Everyone used 25% of 20% this month. Their jobs run on this computer: share this "
                               u"computer too"_s))
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.contains(u"Not shared"_s));
    EXPECT_TRUE(view.keptGroup().isVisibleTo(&view));
    EXPECT_TRUE(named(view, u"Share Team with"_s));
}

TEST_F(SharingView, OnShowsPeopleGuestsAndStopsAllOnlyOnceConfirmed)
{
    runner.on("GET", "/v1/talvid/sharing/mac", FakeAnswer::json(200, mac(true, twoGuests)));
    runner.on("GET", "/v1/talvid/sharing/grants", FakeAnswer::json(200, grants));
    runner.on("GET", "/v1/talvid/sharing/shared", FakeAnswer::json(200, R"({"shares":[],"takesShares":true})"));
    runner.on("POST", "/v1/talvid/sharing/mac/stop", FakeAnswer(204));
    model = make();
    SharingSettingsView view(*model, [this] { return now; });
    show(view);
    saveScreen(&view, u"settings-sharing-on"_s);

    // The people follow the workspace's order, the user and the inactive Bo included. Zed comes
    // last, being in the record's people but not a member; without a row there would be no switch
    // to turn Zed off.
    EXPECT_EQ(rowLabels(view.computerGroup()),
              (QStringList{u"Share this computer with Acme"_s, u"When"_s, u"Who"_s, u"Mia"_s, u"Me"_s, u"Al"_s, u"Bo"_s,
                           u"Zed"_s, u"Jobs at once"_s, u"Each job gets"_s, u"Work"_s}));
    auto *when = named<SetSelect<QString>>(view, u"When"_s);
    ASSERT_TRUE(when);
    EXPECT_EQ(when->faceText(), u"Away, nights and weekends"_s);
    EXPECT_EQ(named<SetSelect<QString>>(view, u"Who"_s)->faceText(), u"Only people I choose"_s);
    auto *zed = named<SetSwitch>(view, u"Share with Zed"_s);
    ASSERT_TRUE(zed);
    EXPECT_TRUE(zed->isOn());
    EXPECT_FALSE(named<SetSwitch>(view, u"Share with Al"_s)->isOn());

    // The row without a label goes with Stop All; with a single guest both are gone, as checked
    // further down.
    EXPECT_EQ(rowLabels(view.guestsGroup()), (QStringList{u"Mia · Fix login"_s, u"Al · Review #41"_s, QString()}));
    // The week's 3900 wall seconds are 65 minutes, hence 1 h 5 min.
    EXPECT_EQ(*view.guestsGroup().footer(),
              u"Every job someone runs here is in Acme’s signed log, with who ran it "
              u"and for how long. This week: 3 jobs, 1 h 5 min."_s);
    ASSERT_TRUE(named<QPushButton>(view, u"Stop Mia’s job: Fix login"_s));
    QPushButton *stopAll = named<QPushButton>(view, u"Stop all guest jobs"_s);
    ASSERT_TRUE(stopAll);

    // Stop All asks first: Cancel sends nothing, the destructive answer one request.
    for (const bool confirm : {false, true}) {
        stopAll->click();
        QMessageBox *box = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (box = view.findChild<QMessageBox *>()) != nullptr; }));
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Cancel)) << "Return would stop everyone's jobs";
        QAbstractButton *answer = box->button(QMessageBox::Cancel);
        for (QAbstractButton *button : box->buttons())
            if (confirm && box->buttonRole(button) == QMessageBox::DestructiveRole)
                answer = button;
        answer->click();
        // Once this later request is through, a POST sent by the click has been recorded too.
        // Without it the check that Cancel sends nothing could pass too early.
        ASSERT_TRUE(runner.passLaterRequest());
        EXPECT_EQ(posts(), confirm ? 1 : 0);
        // A box left over would end the next round's wait at once and be clicked in place of the
        // new one.
        delete view.findChild<QMessageBox *>();
    }
    const RecordedRequest &reload = runner.requests().at(runner.requests().size() - 2); // before the test's own
    EXPECT_EQ(reload.method, "GET") << "a stop reloads the list";

    // A poll that brings nothing new touches no row.
    const qsizetype asked = runner.requests().size();
    model->loader().reload();
    ASSERT_TRUE(waitUntil([&] { return runner.requests().size() >= asked + 2; }));
    ASSERT_TRUE(runner.passLaterRequest()); // the poll has ended
    EXPECT_EQ(view.lastChanges(), SetCard::Changes{});

    // One guest: its row and no Stop All.
    runner.on("GET", "/v1/talvid/sharing/mac",
              FakeAnswer::json(200,
                               mac(true,
                                   R"("ready":true,"jobs":[{"correlationId":"g1","fromOwner":"mia",)"
                                   R"("title":"Fix login","repo":"acme/web","agent":"claude",)"
                                   R"("started":"2026-03-02T09:48:00Z","state":"running"}])")));
    model->loader().reload();
    ASSERT_TRUE(waitUntil([&] { return model->mac()->jobs.size() == 1; }));
    EXPECT_EQ(rowLabels(view.guestsGroup()), QStringList{u"Mia · Fix login"_s});
    EXPECT_FALSE(named<QPushButton>(view, u"Stop all guest jobs"_s));
    // This answer has no week, so the sentence about it falls away.
    EXPECT_EQ(*view.guestsGroup().footer(),
              u"Every job someone runs here is in Acme’s signed log, with who ran it "
              u"and for how long."_s);
}

// Sharing turned on where the member card can't go out (this Talvo is in no workspace) is not
// saved: the switch stays off, with the reason under it.
TEST_F(SharingView, SharingNoMemberCanReachStaysOffAndSaysWhy)
{
    runner.on("GET", "/v1/talvid/sharing/mac", FakeAnswer::json(200, mac(false, R"("ready":true,"jobs":[])")));
    runner.on("GET", "/v1/talvid/sharing/grants", FakeAnswer::json(200, grants));
    runner.on("GET", "/v1/talvid/sharing/shared", FakeAnswer::json(200, R"({"shares":[],"takesShares":true})"));
    // A PUT would succeed and answer with sharing on, so it is not a refusal by the runner that
    // keeps the switch off.
    runner.on("PUT", "/v1/talvid/sharing/mac", FakeAnswer::json(200, mac(true, R"("ready":true,"jobs":[])")));
    outsideWorkspace = true;
    model = make();
    SharingSettingsView view(*model, [this] { return now; });
    show(view);
    auto *sharing = named<SetSwitch>(view, u"Share this computer with Acme"_s);
    ASSERT_TRUE(sharing);
    ASSERT_TRUE(sharing->isEnabled());

    sharing->click();
    // published is filled before the error is thrown, so it alone would end the wait too soon; the
    // model must also be done with the failure.
    ASSERT_TRUE(waitUntil([&] { return !published.isEmpty() && !model->isBusy(); }));
    EXPECT_FALSE(sharing->isOn());
    EXPECT_EQ(view.computerGroup().problem(), u"This Talvo isn't in a Talvosphere."_s);
    for (const RecordedRequest &request : runner.requests())
        EXPECT_NE(request.method, "PUT") << "nothing saved";
    view.resize(560, view.sizeHint().height()); // the sentence takes its room
    QCoreApplication::processEvents();
    saveScreen(&view, u"settings-sharing-no-workspace"_s);
}

TEST_F(SharingView, UsageRowsAndTheirSelects)
{
    runner.on("GET", "/v1/talvid/sharing/mac", FakeAnswer::json(200, mac(true, twoGuests)));
    runner.on("GET", "/v1/talvid/sharing/grants", FakeAnswer::json(200, grants));
    runner.on("PUT", "/v1/talvid/sharing/grants", FakeAnswer::json(500, R"({"error":"The account is busy."})"));
    model = make();
    SharingSettingsView view(*model, [this] { return now; });
    show(view);

    // The who select leaves the user out; a share or budget that is none of the steps shows as
    // a choice of its own, offered in its place among them.
    auto *who = named<SetSelect<QString>>(view, u"Share Work with"_s);
    ASSERT_TRUE(who);
    QStringList labels;
    who->openMenu();
    for (QAction *action : who->menu()->actions())
        labels.append(action->text());
    who->menu()->close();
    // Me is the user's own owner and Bo isn't active, so neither is offered, and Zed is no member.
    EXPECT_EQ(labels, (QStringList{u"Nobody"_s, u"Everyone"_s, u"Mia"_s, u"Al"_s}));
    EXPECT_EQ(who->faceText(), u"Mia"_s);
    QList<SetSelect<qint64> *> budgets;
    // These selects have the same title in both accounts' rows, so they are gathered by title and
    // told apart by their order: API first, then Work.
    for (auto *select : view.findChildren<SetSelect<qint64> *>())
        if (select->title() == u"Its month"_s && select->isVisibleTo(&view))
            budgets.append(select);
    ASSERT_EQ(budgets.size(), 2);
    EXPECT_EQ(budgets.at(0)->faceText(), u"$400 a month"_s);
    // 12345 cents are shown as $123: the odd cents are dropped.
    EXPECT_EQ(budgets.at(1)->faceText(), u"$123 a month"_s);
    QList<SetSelect<qint64> *> shares;
    for (auto *select : view.findChildren<SetSelect<qint64> *>())
        if (select->title() == u"How much of its month"_s && select->isVisibleTo(&view))
            shares.append(select);
    ASSERT_EQ(shares.size(), 2);
    EXPECT_EQ(shares.at(0)->faceText(), u"20% of its month"_s);
    // The steps are 10, 20, 30, 50, 75 and 100, and 20 is one of them. The other account's 25
    // makes seven, sorted in between 20 and 30.
    EXPECT_EQ(shares.at(0)->options().size(), 6) << "a held step adds nothing";
    EXPECT_EQ(shares.at(1)->faceText(), u"25% of its month"_s);
    shares.at(1)->openMenu();
    QStringList steps;
    QString checked;
    for (QAction *action : shares.at(1)->menu()->actions()) {
        steps.append(action->text());
        if (action->isChecked())
            checked = action->text();
    }
    shares.at(1)->menu()->close();
    EXPECT_EQ(steps,
              (QStringList{u"10% of its month"_s, u"20% of its month"_s, u"25% of its month"_s, u"30% of its month"_s,
                           u"50% of its month"_s, u"75% of its month"_s, u"100% of its month"_s}));
    EXPECT_EQ(checked, u"25% of its month"_s);
    EXPECT_FALSE(named(view, u"Share Max with"_s)) << "a kept account offers no share";

    // A refused pick: the page waits meanwhile, then shows the stored value and the sentence.
    who->openMenu();
    for (QAction *action : who->menu()->actions())
        if (action->text() == u"Al"_s)
            action->trigger();
    // The page is disabled by the time the trigger returns, before the PUT is answered, so no
    // second pick can come in between.
    EXPECT_FALSE(view.isEnabled());
    ASSERT_TRUE(waitUntil([&] { return view.isEnabled(); }));
    EXPECT_EQ(who->faceText(), u"Mia"_s);
    EXPECT_EQ(view.computerGroup().problem(), u"The account is busy."_s);
}

// Neither round ever gets a mac record, which show() would wait for, so the view is sized and
// shown by hand here.
TEST_F(SharingView, WithoutTheRecordASingleMessage)
{
    struct Case
    {
        const char *name;
        bool runner;
        QString message;
    };
    const Case cases[] = {
        {"no runner", false, u"Set the runner's address first."_s},
        {"a runner that does not share", true, u"This runner doesn't share this computer."_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        runner.on("GET", "/v1/talvid/sharing/mac", FakeAnswer::json(404, R"({"error":"no"})"));
        source.setURL(c.runner ? std::optional<QString>(runner.base().toString()) : std::nullopt);
        source.switchRunner();
        // The assignment destroys the model of the round before; its view went at the end of that
        // round, so no view outlives its model.
        model = make();
        SharingSettingsView view(*model);
        view.resize(560, 200);
        view.show();
        ASSERT_TRUE(runner.passLaterRequest()); // the load has ended
        EXPECT_TRUE(view.messageGroup().isVisibleTo(&view));
        EXPECT_EQ(rowLabels(view.messageGroup()), QStringList{c.message});
        EXPECT_FALSE(view.computerGroup().isVisibleTo(&view));
        EXPECT_FALSE(view.usageGroup().isVisibleTo(&view));
    }
}

} // namespace
} // namespace talvo::test
