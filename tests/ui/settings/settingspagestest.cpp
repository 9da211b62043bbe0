// The vault and models pages of the settings window.
#include "core/feed/feedstore.h"
#include "core/feed/followedrunner.h"
#include "core/platform/error.h"
#include "core/platform/filevault.h"
#include "core/platform/keychainvault.h"
#include "core/platform/privatefile.h"
#include "core/platform/vault.h"
#include "core/records/coding/json.h"
#include "core/settings/modelssettingsmodel.h"
#include "core/settings/vaultsettingsmodel.h"
#include "support/awaittask.h"
#include "support/fakerunner.h"
#include "support/paste.h"
#include "support/screens.h"
#include "support/testhome.h"
#include "ui/settings/modelssettingsview.h"
#include "ui/settings/runnermodelssections.h"
#include "ui/settings/setfield.h"
#include "ui/settings/setgroup.h"
#include "ui/settings/setrow.h"
#include "ui/settings/setselect.h"
#include "ui/settings/vaultsettingsview.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// Walks the card's rows in their order and keeps the labels of those that are a SetRow and not
// hidden. Visibility is asked relative to the group, so a row still counts when the group itself
// or its window is not on screen.
QStringList rowLabels(SetGroup &group)
{
    QStringList labels;
    for (QWidget *row : group.card().rows())
        if (auto *setRow = qobject_cast<SetRow *>(row); setRow && row->isVisibleTo(&group))
            labels.append(setRow->label());
    return labels;
}

// Runs a nested event loop for the whole wait, so queued events and timers get their turn. It
// checks no condition and cannot fail; where there is something to wait for, test::waitUntil is
// the better fit.
void settlePages(std::chrono::milliseconds wait = 150ms)
{
    QEventLoop loop;
    QTimer::singleShot(wait, &loop, &QEventLoop::quit);
    loop.exec();
}

// The members are built in declaration order before the constructor body runs: the folder, the
// vault over a path inside it, then the model over the vault. The secrets file is written only
// after that, so a test has to wait for the model to list the three names before using the page.
// Destruction runs the other way, and the folder goes last.
class VaultPage : public testing::Test
{
protected:
    VaultPage()
    {
        makePrivateFolder(folder.path() + u"/vault"_s);
        // The names are deliberately out of order in the file, so a sorted list on the page cannot
        // come from the file's own order. Each value has exactly 8 characters, the shortest length
        // the vault accepts.
        writePrivateFileAtomically(R"({"secrets":{"b":"bbbbbbbb","A":"aaaaaaaa","<b>x</b>":"xxxxxxxx"}})",
                                   folder.path() + u"/vault/secrets.json"_s);
    }

    // Clears the field first, then sends real key events, so the text arrives as a user's typing
    // would and replaces what was there.
    void type(SetField &field, const QString &text)
    {
        field.edit().clear();
        QTest::keyClicks(&field.edit(), text);
    }

    QTemporaryDir folder{test::TestHome::path() + u"/vaultpage-XXXXXX"_s};
    Vault vault{std::make_unique<FileVault>(folder.path() + u"/vault"_s)};
    VaultSettingsModel model{vault};
};

TEST_F(VaultPage, ListsAddsReplacesAndRemoves)
{
    VaultSettingsView view(model);
    view.resize(560, 600);
    view.show();
    ASSERT_TRUE(test::waitUntil([&] { return model.names().size() == 3; }));
    // The first characters decide: "<" is U+003C, "A" is U+0041 and "b" is U+0062.
    EXPECT_EQ(rowLabels(view.secretsGroup()), (QStringList{u"<b>x</b>"_s, u"A"_s, u"b"_s}))
        << "code-point order, the name shown as it is";

    // Blanks alone are no name; a value of spaces is a value, which the vault refuses.
    type(view.nameField(), u"   "_s);
    type(view.valueField(), u"secret-value"_s);
    EXPECT_FALSE(view.addButton().isEnabled());
    type(view.nameField(), u"  staging-key  "_s);
    type(view.valueField(), u"    "_s);
    // The button looks only at whether there is a value, not at its length. Four spaces pass here
    // and are refused later, when the vault's answer shows up as the group's problem.
    ASSERT_TRUE(view.addButton().isEnabled());
    view.addButton().click();
    ASSERT_TRUE(test::waitUntil([&] { return view.addGroup().problem().has_value(); }));
    EXPECT_EQ(view.addGroup().problem(), u"A secret is at least 8 characters."_s);
    EXPECT_EQ(view.nameField().text(), u"  staging-key  "_s) << "a refused secret keeps its fields";
    view.resize(560, view.sizeHint().height());
    test::saveScreen(&view, u"settings-page-vault"_s);

    // Saved under the trimmed name; the fields empty and the sentence goes.
    type(view.valueField(), u"12345678"_s);
    // Only the value was typed again. The name field still holds the padded text from the refused
    // attempt, and the new value is exactly 8 characters, the shortest that passes.
    view.addButton().click();
    ASSERT_TRUE(test::waitUntil([&] { return model.names().contains(u"staging-key"_s); }));
    EXPECT_TRUE(view.nameField().text().isEmpty());
    EXPECT_TRUE(view.valueField().text().isEmpty());
    EXPECT_FALSE(view.addGroup().problem());
    // A listed name takes a new value.
    type(view.nameField(), u"A"_s);
    type(view.valueField(), u"another-value"_s);
    view.addButton().click();
    // Waits for the emptied field rather than for the name, because "A" was listed all along and a
    // wait on the list would end before the save did.
    ASSERT_TRUE(test::waitUntil([&] { return view.nameField().text().isEmpty(); }));
    EXPECT_EQ(model.names().count(u"A"_s), 1);

    // Remove asks first, in plain words; Cancel keeps the secret.
    QPushButton *remove = nullptr;
    for (QPushButton *button : view.findChildren<QPushButton *>())
        if (button->accessibleName() == u"Remove <b>x</b>"_s)
            remove = button;
    ASSERT_TRUE(remove);
    // Cancel has to come first: confirming removes the secret, and the second pass needs it still
    // listed to click the same button again.
    for (const bool confirm : {false, true}) {
        remove->click();
        QMessageBox *box = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (box = view.findChild<QMessageBox *>()) != nullptr; }));
        EXPECT_EQ(box->text(), u"Remove “<b>x</b>”?"_s);
        // With Qt's default automatic format, the tags in the name could be taken as rich text and
        // shown as a bold x.
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        // Cancel is the answer unless this pass confirms, in which case the button with the
        // destructive role takes its place.
        QAbstractButton *answer = box->button(QMessageBox::Cancel);
        for (QAbstractButton *button : box->buttons())
            if (confirm && box->buttonRole(button) == QMessageBox::DestructiveRole)
                answer = button;
        answer->click();
        settlePages();
        // Drops a box that is still around, so the next pass cannot find the old one and answer it
        // instead of the new. Deleting a null pointer does nothing when the box is already gone.
        delete view.findChild<QMessageBox *>();
        if (!confirm) {
            EXPECT_TRUE(model.names().contains(u"<b>x</b>"_s));
        }
    }
    ASSERT_TRUE(test::waitUntil([&] { return !model.names().contains(u"<b>x</b>"_s); }));

    // A typed value does not outlive the page's hiding.
    type(view.valueField(), u"half-typed"_s);
    view.hide();
    EXPECT_TRUE(view.valueField().text().isEmpty());
}

// The same page over the keyring itself, as the application keeps its vault.
// A value pasted, by key or by the field's menu, is the clipboard's text whole: a U+FEFF that opens it is a character like any
// other, kept as typed, in the field and in what the vault stores.
TEST_F(VaultPage, APastedValueKeepsEveryCharacterOfTheClipboard)
{
    VaultSettingsView view(model);
    view.show();
    ASSERT_TRUE(test::waitUntil([&] { return model.names().size() == 3; }));
    // The bytes EF BB BF are U+FEFF in UTF-8. At the start of a text a decoder may take them for a
    // byte order mark and drop them, which the first case would reveal; in the middle they are an
    // ordinary character. The last case is the control without them.
    const struct
    {
        QByteArray clipboard;
        QString value;
    } cases[] = {
        {"\xEF\xBB\xBF"
         "s3cret-value",
         u"\uFEFFs3cret-value"_s},
        {"s3cret\xEF\xBB\xBF"
         "value",
         u"s3cret\uFEFFvalue"_s},
        {"s3cret-value", u"s3cret-value"_s},
    };
    int added = 0;
    for (const test::PasteBy by : {test::PasteBy::key, test::PasteBy::menu}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(test::pasteName(by) + (u" "_s + c.value).toStdString());
            // The text is set as raw bytes, so the byte order mark reaches the paste code
            // undecoded. The clipboard takes ownership of the data, hence a new object for each
            // paste.
            auto *data = new QMimeData;
            data->setData(u"text/plain"_s, c.clipboard);
            QGuiApplication::clipboard()->setMimeData(data);
            // Numbered from pasted-1 to pasted-6 over both ways of pasting, so the wait below
            // cannot be satisfied by a name saved in an earlier pass.
            const QString name = u"pasted-"_s + QString::number(++added);
            type(view.nameField(), name);
            view.valueField().edit().clear();
            ASSERT_TRUE(test::paste(&view.valueField().edit(), by));
            EXPECT_EQ(view.valueField().text(), c.value);
            view.addButton().click();
            ASSERT_TRUE(test::waitUntil([&] { return model.names().contains(name); }));
            // Reads the file itself instead of asking the vault, so the check covers what was
            // really written to disk.
            const std::optional<PrivateFile> stored =
                readPrivateFile(folder.path() + u"/vault/secrets.json"_s, 1024 * 1024);
            ASSERT_TRUE(stored);
            EXPECT_EQ(parseJson(stored->bytes)[u"secrets"_s][name].toString(), c.value);
        }
    }
}

TEST(KeyringVaultPage, OrdersAddsReplacesAndRemovesPlainNames)
{
    // Needs a running secret service, so the test is skipped unless the environment says one was
    // set up for it.
    if (!qEnvironmentVariableIsSet("TALVO_TEST_SECRET_SERVICE"))
        GTEST_SKIP() << "Run through tests/support/with-secret-service (ctest does).";
    auto made = std::make_unique<KeychainVault>(u"com.brindle.talvo.test.vaultpage"_s, u"Talvo vault"_s);
    // Keeps a reference for direct access before the ownership moves into the Vault. Moving the
    // unique_ptr does not move the object, so the reference holds as long as the vault lives, here
    // to the end of the test.
    KeychainVault &keyring = *made;
    // What an earlier run in the same keyring left goes first.
    for (const QString &name : test::awaitTask(keyring.names()))
        test::awaitTask(keyring.remove(name));
    // Straight into the keyring: the vault itself would refuse the name "<b>x</b>".
    for (const QString &name : {u"b"_s, u"A"_s, u"a"_s, u"<b>x</b>"_s})
        test::awaitTask(keyring.save(name, name.repeated(8)));
    // The vault and the model come after the four names are stored, so the list the page loads
    // already holds them.
    Vault vault(std::move(made));
    VaultSettingsModel model(vault);
    VaultSettingsView view(model);
    view.resize(560, 600);
    view.show();
    ASSERT_TRUE(test::waitUntil([&] { return model.names().size() == 4; }));
    // Capital "A" (U+0041) sorts before "a" (U+0061), with "b" after both: the order is by code
    // point, not by a language's alphabet.
    EXPECT_EQ(rowLabels(view.secretsGroup()), (QStringList{u"<b>x</b>"_s, u"A"_s, u"a"_s, u"b"_s}));
    auto *marked = qobject_cast<SetRow *>(view.secretsGroup().card().row(u"<b>x</b>"_s));
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->labelView().textFormat(), Qt::PlainText);

    // Each call waits for the keyring, and the controls wait with it.
    const auto save = [&view, &model](const QString &name, const QString &value) {
        // An ASSERT that fails in here leaves only this lambda; the test itself carries on with
        // the line after the call.
        ASSERT_TRUE(test::waitUntil([&] { return !model.isBusy(); }));
        view.nameField().edit().clear();
        QTest::keyClicks(&view.nameField().edit(), name);
        view.valueField().edit().clear();
        QTest::keyClicks(&view.valueField().edit(), value);
        ASSERT_TRUE(view.addButton().isEnabled());
        view.addButton().click();
        // The emptied name field marks a finished save for a new name and for a replaced one
        // alike.
        ASSERT_TRUE(test::waitUntil([&] { return view.nameField().text().isEmpty(); }));
    };
    save(u"staging-key"_s, u"12345678"_s);
    // Asks the keyring directly, past the vault and the model, to prove that the value really
    // arrived there.
    EXPECT_EQ(test::awaitTask(keyring.read(u"staging-key"_s)), u"12345678"_s);
    // A listed name takes the new value: how a secret is changed.
    save(u"A"_s, u"another-value"_s);
    EXPECT_EQ(test::awaitTask(keyring.read(u"A"_s)), u"another-value"_s);
    EXPECT_EQ(model.names(), (QStringList{u"<b>x</b>"_s, u"A"_s, u"a"_s, u"b"_s, u"staging-key"_s}));
    EXPECT_FALSE(view.addGroup().problem());

    // The controls are disabled while a call is under way, and a click on a disabled button does
    // nothing, so the save has to finish first.
    ASSERT_TRUE(test::waitUntil([&] { return !model.isBusy(); }));
    QPushButton *remove = nullptr;
    for (QPushButton *button : view.findChildren<QPushButton *>())
        if (button->accessibleName() == u"Remove <b>x</b>"_s)
            remove = button;
    ASSERT_TRUE(remove);
    remove->click();
    QMessageBox *box = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (box = view.findChild<QMessageBox *>()) != nullptr; }));
    EXPECT_EQ(box->text(), u"Remove “<b>x</b>”?"_s);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->informativeText(), u"Talvo deletes it from the keyring. This can’t be undone."_s);
    for (QAbstractButton *button : box->buttons())
        if (box->buttonRole(button) == QMessageBox::DestructiveRole)
            button->click();
    ASSERT_TRUE(test::waitUntil([&] { return !model.names().contains(u"<b>x</b>"_s); }));
    // A name the keyring no longer holds reads as an empty optional, not as an error.
    EXPECT_EQ(test::awaitTask(keyring.read(u"<b>x</b>"_s)), std::nullopt);
    EXPECT_EQ(rowLabels(view.secretsGroup()), (QStringList{u"A"_s, u"a"_s, u"b"_s, u"staging-key"_s}));
}

// The body the fake runner sends for the options request. Claude has one effort list for the agent
// and none on its models, while the GPT model of codex brings its own. The picks stored by
// pickOpusAndGpt, high and xhigh, are in those lists.
QByteArray modelOptions()
{
    ModelOptions offered;
    offered.claude.models = {{u"opus"_s, u"Opus"_s, std::nullopt}, {u"sonnet"_s, u"Sonnet"_s, std::nullopt}};
    offered.claude.efforts = QList<QString>{u"low"_s, u"high"_s};
    offered.codex.models = {{u"gpt"_s, u"GPT"_s, QList<QString>{u"medium"_s, u"xhigh"_s}}};
    return serializeJson(toJson(offered));
}

// The runner's models as last read: Opus at high effort, GPT at xhigh.
void pickOpusAndGpt(FeedStore &store)
{
    store.edit(FeedArea::settings, [](FeedState &state) {
        ModelSettings settings;
        settings.claude = {u"opus"_s, u"high"_s, std::nullopt};
        settings.codex = {u"gpt"_s, u"xhigh"_s, std::nullopt};
        state.settings.models = settings;
    });
}

TEST(ModelsPage, PickersFixedDefaultsOrWaiting)
{
    // The answer to the options request decides the page's state: 200 with a list gives pickers,
    // 404 gives fixed rows, and 500 leaves the page waiting with the runner's sentence.
    const struct
    {
        const char *name;
        test::FakeAnswer answer;
        bool local;
        const char *screen;
    } cases[] = {
        {"pickers", test::FakeAnswer::json(200, modelOptions()), true, "settings-page-models"},
        {"fixed", test::FakeAnswer::json(404, R"({"error":"no"})"), false, "settings-page-models-fixed"},
        {"waiting", test::FakeAnswer::json(500, R"({"error":"The models are locked."})"), false, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeRunner runner;
        // The answer must be in place before the view is shown, since the page's single request
        // follows from that.
        runner.on("GET", "/v1/settings/models/options", c.answer);
        FeedStore store;
        FollowedRunner source(store);
        source.setURL(runner.base().toString());
        source.setToken(u"t0k"_s); // the runner on this computer is reached with its token
        store.edit(FeedArea::runner, [&c](FeedState &state) {
            state.runner.connection = RunnerConnection::live();
            state.runner.local = c.local;
        });
        pickOpusAndGpt(store);
        // The save does nothing, as this test never picks a model. The last function supplies the
        // runner's name, which the waiting row shows as "Waiting for build-box…".
        ModelsSettingsModel model(
            source, store, [](ModelSettings) -> QCoro::Task<> { co_return; }, [] { return u"build-box"_s; });
        ModelsSettingsView view(model);
        view.resize(560, 700);
        view.show();
        ASSERT_TRUE(test::waitUntil([&] { return runner.requests().size() == 1; }));
        // The request is counted once it reaches the runner, which is before the page has handled
        // the reply; this pause lets the state and the layout catch up.
        settlePages();
        switch (model.state()) {
        case ModelsSettingsModel::State::editable:
            ASSERT_TRUE(view.sections());
            EXPECT_TRUE(view.sections()->claude().isVisibleTo(&view));
            EXPECT_FALSE(view.waitingGroup().isVisibleTo(&view));
            break;
        case ModelsSettingsModel::State::fixed:
            EXPECT_FALSE(view.sections());
            EXPECT_EQ(rowLabels(view.fixedGroup()), (QStringList{u"Jobs"_s, u"Conversations"_s}));
            EXPECT_FALSE(view.waitingGroup().isVisibleTo(&view));
            break;
        case ModelsSettingsModel::State::waiting:
            EXPECT_EQ(rowLabels(view.waitingGroup()), QStringList{u"Waiting for build-box…"_s});
            EXPECT_EQ(view.waitingGroup().problem(), u"The models are locked."_s);
            break;
        }
        // The switch checks only that the page fits whatever state it reached. These two lines tie
        // that state to the case, so a wrong state cannot slip through; waiting is what remains
        // when both are false.
        EXPECT_EQ(model.state() == ModelsSettingsModel::State::editable, std::string(c.name) == "pickers");
        EXPECT_EQ(model.state() == ModelsSettingsModel::State::fixed, std::string(c.name) == "fixed");
        if (c.screen) {
            view.resize(560, view.sizeHint().height());
            test::saveScreen(&view, QString::fromLatin1(c.screen));
        }
    }
}

// A pick whose save the runner refuses stays on the picker, the sentence under the last group;
// nothing snaps back.
TEST(ModelsPage, AFailedSaveLeavesThePickInPlace)
{
    test::FakeRunner runner;
    runner.on("GET", "/v1/settings/models/options", test::FakeAnswer::json(200, modelOptions()));
    FeedStore store;
    FollowedRunner source(store);
    source.setURL(runner.base().toString());
    store.edit(FeedArea::runner, [](FeedState &state) { state.runner.connection = RunnerConnection::live(); });
    pickOpusAndGpt(store);
    // The lambda has no co_ keyword and so is an ordinary function: the error is thrown at the
    // call itself, before a task exists, and the model has to catch it there.
    ModelsSettingsModel model(
        source, store, [](ModelSettings) -> QCoro::Task<> { throw Error(u"The models are locked."_s); },
        [] { return u"build-box"_s; });
    ModelsSettingsView view(model);
    view.resize(560, 700);
    view.show();
    // The sections do not exist until the options have arrived, so the pointer is tested before it
    // is used.
    ASSERT_TRUE(test::waitUntil([&] { return view.sections() && view.sections()->claude().isVisible(); }));
    SetSelect<QString> *pick = view.sections()->select(AgentModelsModel::Field::claudeModel);
    pick->openMenu();
    // Index 1 is Sonnet, the second model in modelOptions, and differs from the stored Opus, so
    // the trigger is a real change and starts a save.
    pick->menu()->actions().at(1)->trigger();
    // The problem appears on the codex group although the pick was made under claude, because
    // codex is the last group on the page.
    ASSERT_TRUE(test::waitUntil([&] { return view.sections()->codex().problem().has_value(); }));
    EXPECT_EQ(view.sections()->codex().problem(), u"The models are locked."_s);
    // The label and the stored value are checked separately: a page that snapped back to the
    // stored settings would show Opus again.
    EXPECT_EQ(pick->faceText(), u"Sonnet"_s);
    EXPECT_EQ(pick->selection(), u"sonnet"_s);
}

} // namespace
} // namespace talvo
