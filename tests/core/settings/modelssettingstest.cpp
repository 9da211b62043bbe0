/*
 * Checks when the model settings can be edited, which takes three things: a runner that serves
 * them, the choices fetched by request, and the current values held in the store. The fixture
 * supplies the store's part by hand and the fake runners supply the choices, so each can come
 * late, fail or be absent. The model asks only once it is shown and the connection is live, so the
 * tests set both before they wait for a request.
 */
#include "core/records/coding/json.h"
#include "core/settings/modelssettingsmodel.h"
#include "settingsfixture.h"

namespace talvo::test {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using ModelsState = ModelsSettingsModel::State;

// Built through the program's own serializer, so the body keeps the format the loader reads. Only
// the Claude model's id varies, which lets a test see whose answer is shown.
QByteArray options(const QString &model)
{
    ModelOptions offered;
    offered.claude.models = {{model, model, std::nullopt}};
    offered.codex.models = {{u"gpt"_s, u"GPT"_s, std::nullopt}};
    return serializeJson(toJson(offered));
}

class ModelsFixture : public SettingsFixture
{
protected:
    // The callback that takes settings finishes at once and does nothing, as these tests only
    // load.
    std::unique_ptr<ModelsSettingsModel> make()
    {
        return std::make_unique<ModelsSettingsModel>(
            source, store, [](ModelSettings) -> QCoro::Task<> { co_return; }, [] { return u"build-box"_s; });
    }

    void goLive(bool live = true)
    {
        store.edit(FeedArea::runner, [live](FeedState &state) {
            state.runner.connection = live ? RunnerConnection::live() : RunnerConnection::connecting();
        });
    }

    void haveSettings()
    {
        store.edit(FeedArea::settings, [](FeedState &state) {
            ModelSettings settings;
            settings.claude = {u"opus"_s, u"low"_s, std::nullopt};
            settings.codex = {u"gpt"_s, u"medium"_s, std::nullopt};
            state.settings.models = settings;
        });
    }
};

TEST(ModelsSettings, States)
{
    // When serves is false the state is fixed, with both other parts present or both absent. When
    // it is true, both parts are needed for editable, and one alone still waits.
    const struct
    {
        bool serves, options, settings;
        ModelsState state;
    } cases[] = {
        {true, false, false, ModelsState::waiting}, {true, true, false, ModelsState::waiting},
        {true, false, true, ModelsState::waiting},  {true, true, true, ModelsState::editable},
        {false, true, true, ModelsState::fixed},    {false, false, false, ModelsState::fixed},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ModelsSettingsModel::stateFor(c.serves, c.options, c.settings), c.state)
            << c.serves << c.options << c.settings;
}

TEST_F(ModelsFixture, AsksOnlyOnceLiveAndOnEveryChangeOfConnection)
{
    a.on("GET", "/v1/settings/models/options", FakeAnswer::json(200, options(u"opus"_s)));
    auto model = make();
    // Shown comes before live here, so being shown must not be enough to send the request.
    model->loader().setShown(true);
    ASSERT_TRUE(a.passLaterRequest());
    EXPECT_TRUE(calls(a).isEmpty()) << "asked while not live";
    goLive();
    ASSERT_TRUE(waitUntil([&] { return model->sections().options().has_value(); }));
    EXPECT_EQ(model->state(), ModelsState::waiting) << "choices without the feed's settings";
    haveSettings();
    EXPECT_EQ(model->state(), ModelsState::editable);

    // Losing the connection and getting it back asks again without a new setShown(): one call
    // before, two after.
    goLive(false);
    goLive();
    ASSERT_TRUE(waitUntil([&] { return calls(a).size() == 2; }));
}

TEST_F(ModelsFixture, LoadOutcomes)
{
    const struct
    {
        const char *name;
        FakeAnswer answer;
        ModelsState state;
        std::optional<QString> problem;
    } cases[] = {
        {"no model settings", FakeAnswer::json(404, R"({"error":"not here"})"), ModelsState::fixed, std::nullopt},
        {"a failure", FakeAnswer::json(500, R"({"error":"The models are locked."})"), ModelsState::waiting,
         u"The models are locked."_s},
        {"choices", FakeAnswer::json(200, options(u"opus"_s)), ModelsState::editable, std::nullopt},
    };
    // Settings and connection are in place for all the cases, so the answer alone decides between
    // fixed, waiting and editable.
    haveSettings();
    goLive();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeRunner runner;
        runner.on("GET", "/v1/settings/models/options", c.answer);
        switchTo(runner);
        auto model = make();
        model->loader().setShown(true);
        ASSERT_TRUE(waitUntil([&] { return runner.requests().size() == 1; }));
        // The request's arrival is too early to check; the answer has to be read before state and
        // problem mean anything.
        ASSERT_TRUE(answered(runner));
        EXPECT_EQ(model->state(), c.state);
        EXPECT_EQ(model->problem(), c.problem);
    }
}

TEST_F(ModelsFixture, ASlowAnswerOfTheRunnerLeftBehindNeverShows)
{
    haveSettings();
    goLive();
    bool bShown = false;
    a.on("GET", "/v1/settings/models/options",
         FakeAnswer::json(200, options(u"from-a"_s)).delayUntil([&] { return bShown; }));
    b.on("GET", "/v1/settings/models/options", FakeAnswer::json(200, options(u"from-b"_s)));
    auto model = make();
    model->loader().setShown(true);
    ASSERT_TRUE(waitUntil([&] { return a.requests().size() == 1; }));
    switchTo(b);
    // B's choices must be in before A's answer is let go, or the test couldn't show that the late
    // one fails to overwrite them.
    ASSERT_TRUE(waitUntil([&] { return model->sections().options().has_value(); }));
    bShown = true; // A's answer arrives now
    ASSERT_TRUE(answered(a));
    EXPECT_EQ(model->sections().options()->claude.models.at(0).id, u"from-b"_s);
}

} // namespace
} // namespace talvo::test
