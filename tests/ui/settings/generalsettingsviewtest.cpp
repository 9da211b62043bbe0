#include "ui/settings/generalsettingsview.h"
#include "core/platform/error.h"
#include "core/platform/notificationaccess.h"
#include "core/platform/settings.h"
#include "core/settings/openatlogin.h"
#include "support/awaittask.h"
#include "support/screens.h"
#include "support/testhome.h"
#include "ui/design/controlbutton.h"
#include "ui/settings/setgroup.h"
#include "ui/settings/setswitch.h"
#include "ui/settings/settingspane.h"

#include <QApplication>
#include <QCoroTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

class AllowedAccess : public NotificationAccess
{
public:
    QCoro::Task<Status> read() override { co_return Status::allowed; }
};

// An autostart entry in memory whose writes wait for the test and may fail.
struct FakeEntry
{
    bool on = false;
    bool fails = false;
    QList<bool> writes;
    std::shared_ptr<QTimer> gate = std::make_shared<QTimer>();

    OpenAtLogin::Entry entry()
    {
        gate->setSingleShot(true);
        return {[this]() -> QCoro::Task<bool> { co_return bool(on); },
                [this](bool wanted) -> QCoro::Task<> {
                    writes.append(wanted);
                    gate->start(1h);
                    co_await *gate;
                    if (fails)
                        throw Error(u"Talvo couldn't stop opening at login: the folder is read-only."_s);
                    on = wanted;
                }};
    }
};

class GeneralPage : public testing::Test
{
protected:
    QTemporaryDir folder{test::TestHome::path() + u"/general-XXXXXX"_s};
    Settings settings{folder.filePath(u"settings.conf"_s)};
    AllowedAccess access;
    FakeEntry fake;
};

TEST_F(GeneralPage, TheSwitchShowsTheEntryAndWaitsWhileItIsWritten)
{
    fake.on = true;
    OpenAtLogin model(fake.entry());
    GeneralSettingsView view(model, settings, access);
    view.resize(560, 600);
    view.show();
    ASSERT_TRUE(test::waitUntil([&] { return view.loginSwitch().isOn(); })) << "the entry is read on show";
    view.resize(560, view.sizeHint().height());
    {
        // As the window shows it: under its title, in the pane's column.
        SettingsPane pane(
            SettingsPage::general, [&]() -> QWidget * { return new GeneralSettingsView(model, settings, access); },
            nullptr);
        pane.resize(640, 620);
        pane.show();
        QTest::qWait(300); // the thumb slides to where the entry is
        test::saveScreen(&pane, u"settings-page-general"_s);
    }
    EXPECT_EQ(view.loginSwitch().accessibleName(), u"Open at login"_s);

    // A click asks; the switch stays where the entry is, disabled, until the write ends.
    QTest::mouseClick(&view.loginSwitch(), Qt::LeftButton);
    EXPECT_TRUE(view.loginSwitch().isOn());
    EXPECT_FALSE(view.loginSwitch().isEnabled());
    EXPECT_EQ(fake.writes, QList<bool>{false});
    fake.gate->start(0);
    ASSERT_TRUE(test::waitUntil([&] { return view.loginSwitch().isEnabled(); }));
    EXPECT_FALSE(view.loginSwitch().isOn());
    EXPECT_FALSE(view.loginGroup().problem());
}

// The switch is disabled while the entry is written, which sends Qt's focus on; it comes back
// when the write ends, so that a second Space turns the switch back.
TEST_F(GeneralPage, SpaceTwiceTurnsTheSwitchBack)
{
    OpenAtLogin model(fake.entry());
    GeneralSettingsView view(model, settings, access);
    view.resize(560, 600);
    view.show();
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    SetSwitch &control = view.loginSwitch();
    ASSERT_TRUE(test::waitUntil([&] { return control.isEnabled(); }));
    control.clearFocus(); // the window gave it the focus, without a ring, when it opened
    control.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(control.showsFocusRing());
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        QWidget *focus = QApplication::focusWidget();
        ASSERT_EQ(focus, &control);
        QTest::keyClick(focus, Qt::Key_Space);
        ASSERT_FALSE(fake.writes.isEmpty());
        EXPECT_EQ(fake.writes.constLast(), on);
        fake.gate->start(0);
        ASSERT_TRUE(test::waitUntil([&] { return control.isEnabled() && control.isOn() == on; }));
        EXPECT_TRUE(control.hasFocus());
        EXPECT_TRUE(control.showsFocusRing());
    }
    EXPECT_EQ(fake.writes, (QList<bool>{true, false}));
}

// Every stop of Tab on the page, as the window shows it, draws its ring: the pane itself is
// no stop.
TEST_F(GeneralPage, EveryTabStopShowsItsRing)
{
    OpenAtLogin model(fake.entry());
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *start = new QLineEdit;
    column->addWidget(start);
    column->addWidget(new SettingsPane(
        SettingsPage::general, [&]() -> QWidget * { return new GeneralSettingsView(model, settings, access); },
        nullptr));
    window.resize(640, 700);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    start->setFocus(Qt::TabFocusReason);
    QStringList ringless;
    int stops = 0;
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        if (focus == start)
            break;
        ++stops;
        const auto *control = qobject_cast<ControlButton *>(focus);
        if (!control || !control->showsFocusRing())
            ringless.append(QString::fromLatin1(focus->metaObject()->className()) + u' ' + focus->objectName());
    }
    EXPECT_GE(stops, 2) << "the switch and the language";
    EXPECT_EQ(ringless, QStringList());
}

TEST_F(GeneralPage, AFailedTurnOffShowsWhyAndTheEntryAsItIsWithoutActingAgain)
{
    fake.on = true;
    fake.fails = true;
    OpenAtLogin model(fake.entry());
    GeneralSettingsView view(model, settings, access);
    view.resize(560, 600);
    view.show();
    ASSERT_TRUE(test::waitUntil([&] { return view.loginSwitch().isOn(); }));
    QTest::keyClick(&view.loginSwitch(), Qt::Key_Space);
    fake.gate->start(0);
    ASSERT_TRUE(test::waitUntil([&] { return view.loginSwitch().isEnabled(); }));
    EXPECT_TRUE(view.loginSwitch().isOn()) << "the entry is still on";
    EXPECT_EQ(view.loginGroup().problem(), u"Talvo couldn't stop opening at login: the folder is read-only."_s);
    // The thumb, sliding on since the page read the entry, comes to rest there; then what its
    // end queued runs.
    ASSERT_TRUE(test::waitUntil([&] { return view.loginSwitch().position() == 1; }));
    test::spinFor(0ms);
    EXPECT_EQ(fake.writes, QList<bool>{false}) << "showing the entry again was taken for a turn of the switch";

    // Showing the page again reads the entry and keeps the sentence.
    view.hide();
    fake.on = false;
    view.show();
    ASSERT_TRUE(test::waitUntil([&] { return !view.loginSwitch().isOn(); }));
    EXPECT_TRUE(view.loginGroup().problem());
}

} // namespace
} // namespace talvo
