#include "core/feed/feedstore.h"
#include "core/platform/error.h"
#include "core/settings/agentmodelsmodel.h"
#include "support/awaittask.h"
#include "support/gate.h"

#include <QCoroSignal>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;
using Field = AgentModelsModel::Field;

TEST(AgentModels, EffortLabels)
{
    const struct
    {
        QString effort, label;
    } cases[] = {
        {u"xhigh"_s, u"Extra high"_s}, {u"XHIGH"_s, u"Xhigh"_s}, {u"very high"_s, u"Very High"_s},
        {u"medium"_s, u"Medium"_s},    {u"LOW"_s, u"Low"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AgentModelsModel::effortLabel(c.effort), c.label) << c.effort.toStdString();
}

ModelOptions offered()
{
    ModelOptions options;
    options.claude.models = {{u"opus"_s, u"Opus"_s, std::nullopt}, {u"sonnet"_s, u"Sonnet"_s, std::nullopt}};
    options.claude.efforts = QList<QString>{u"low"_s, u"high"_s};
    options.codex.models = {{u"gpt"_s, u"GPT"_s, QList<QString>{u"medium"_s, u"xhigh"_s}}};
    options.cursor =
        ModelOptions::Tool{{{u"fast"_s, u"Fast"_s, std::nullopt}, {u"auto"_s, u"Runner auto"_s, std::nullopt}},
                           std::nullopt,
                           std::nullopt};
    return options;
}

ModelSettings settings()
{
    ModelSettings made;
    made.claude = {u"opus"_s, u"low"_s, std::nullopt};
    made.codex = {u"gpt"_s, u"medium"_s, std::nullopt};
    return made;
}

QStringList values(const QList<AgentModelsModel::Choice> &choices)
{
    QStringList made;
    for (const AgentModelsModel::Choice &choice : choices)
        made.append(choice.value + u'=' + choice.label);
    return made;
}

TEST(AgentModels, ChoiceRules)
{
    const ModelOptions options = offered();
    ModelSettings current = settings();
    EXPECT_EQ(values(AgentModelsModel::choices(options, current, Field::cursorModel)),
              (QStringList{u"auto=Auto"_s, u"fast=Fast"_s}));
    EXPECT_EQ(values(AgentModelsModel::choices(options, current, Field::claudeComplexEffort)),
              (QStringList{u"low=Low"_s, u"high=High"_s}))
        << "without complex efforts the efforts serve";
    EXPECT_EQ(values(AgentModelsModel::choices(options, current, Field::codexComplexEffort)),
              (QStringList{u"medium=Medium"_s, u"xhigh=Extra high"_s}));
    EXPECT_EQ(AgentModelsModel::value(current, Field::claudeComplexEffort), u"low"_s);
    EXPECT_EQ(AgentModelsModel::value(current, Field::cursorModel), u"auto"_s);
    current.codex.model = u"unknown"_s;
    EXPECT_TRUE(AgentModelsModel::choices(options, current, Field::codexEffort).isEmpty());
    const ModelSettings picked = AgentModelsModel::picked(current, Field::cursorModel, u"auto"_s);
    ASSERT_TRUE(picked.cursor);
    EXPECT_EQ(picked.cursor->model, u"auto"_s);
}

// A save the test answers by hand: each waits for its gate.
struct HeldSaves
{
    struct Gate
    {
        std::shared_ptr<test::Gate> opens;
        std::shared_ptr<bool> ok;
    };
    QList<ModelSettings> sent;
    QList<Gate> pending;

    AgentModelsModel::Save save(FeedStore &store)
    {
        return [this, &store](ModelSettings settings) -> QCoro::Task<> {
            return [](HeldSaves *self, FeedStore *store, ModelSettings settings) -> QCoro::Task<> {
                self->sent.append(settings);
                Gate gate{std::make_shared<test::Gate>(), std::make_shared<bool>(false)};
                self->pending.append(gate);
                co_await qCoro(gate.opens.get(), &test::Gate::opened);
                if (!*gate.ok)
                    throw Error(u"The runner refused the models."_s);
                store->edit(FeedArea::settings, [&](FeedState &state) { state.settings.models = settings; });
            }(this, &store, std::move(settings));
        };
    }

    void answer(bool ok)
    {
        const Gate gate = pending.takeFirst();
        *gate.ok = ok;
        gate.opens->openLater();
    }
};

TEST(AgentModels, PicksWhileASaveIsHeldEndAsTheLastPick)
{
    FeedStore store;
    store.edit(FeedArea::settings, [](FeedState &state) { state.settings.models = settings(); });
    HeldSaves saves;
    AgentModelsModel model(store, saves.save(store));
    model.setOptions(offered());

    model.pick(Field::claudeModel, u"sonnet"_s);
    ASSERT_TRUE(waitUntil([&] { return saves.pending.size() == 1; }));
    model.pick(Field::codexEffort, u"xhigh"_s);
    model.pick(Field::claudeEffort, u"high"_s);
    EXPECT_EQ(model.current()->claude.effort, u"high"_s) << "a pick shows at once";
    saves.answer(true);
    ASSERT_TRUE(waitUntil([&] { return saves.pending.size() == 1; }));
    saves.answer(true);
    ASSERT_TRUE(waitUntil([&] { return !model.isSaving(); }));
    ASSERT_EQ(saves.sent.size(), 2) << "one save at a time, the later picks together";
    const ModelSettings &last = saves.sent.last();
    EXPECT_EQ(last.claude.model, u"sonnet"_s);
    EXPECT_EQ(last.claude.effort, u"high"_s);
    EXPECT_EQ(last.codex.effort, u"xhigh"_s);
    EXPECT_EQ(store.state().settings.models, last);

    // A failure says why and leaves the pick in place; the next pick sends it along, and its
    // success clears the sentence.
    const std::optional<ModelSettings> saved = store.state().settings.models;
    model.pick(Field::claudeModel, u"opus"_s);
    ASSERT_TRUE(waitUntil([&] { return saves.pending.size() == 1; }));
    saves.answer(false);
    ASSERT_TRUE(waitUntil([&] { return !model.isSaving(); }));
    EXPECT_EQ(model.problem(), u"The runner refused the models."_s);
    EXPECT_EQ(model.current()->claude.model, u"opus"_s);
    EXPECT_EQ(store.state().settings.models, saved) << "nothing saved";
    model.pick(Field::codexEffort, u"low"_s);
    ASSERT_TRUE(waitUntil([&] { return saves.pending.size() == 1; }));
    EXPECT_EQ(saves.sent.last().claude.model, u"opus"_s);
    EXPECT_EQ(saves.sent.last().codex.effort, u"low"_s);
    saves.answer(true);
    ASSERT_TRUE(waitUntil([&] { return !model.isSaving(); }));
    EXPECT_EQ(model.problem(), std::nullopt);
    EXPECT_EQ(model.current()->claude.model, u"opus"_s);
}

} // namespace
} // namespace talvo::test
