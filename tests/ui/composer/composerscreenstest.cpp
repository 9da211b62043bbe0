// The composer's screens, for a person to look at: build/screens/composer-*.png.
#include "core/composer/tray.h"
#include "core/composer/voice.h"
#include "ui/composer/attachmenu.h"
#include "ui/composer/messagebox.h"
#include "ui/composer/taskpicker.h"
#include "ui/composer/usagegauge.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/settings/setmeter.h"

#include "support/pictures.h"
#include "support/screens.h"

#include <QImage>
#include <QListView>
#include <QMenu>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;

// A page holding a box at its foot, with room above for the hint.
struct Host
{
    // Everything that shapes the box is set before the first fit, so its first geometry already
    // allows for the attachments and the usage. Passing false skips setUsage.
    explicit Host(bool usage = true)
    {
        page.resize(560, 280);
        box = new MessageBox(tray, &page);
        box->setPlaceholder(u"Ask Talvo to do something…"_s);
        box->setLabel(u"Message Talvo"_s);
        box->setAttachments(true);
        if (usage)
            box->setUsage(QList<UsageRow>{{u"a"_s, u"claude"_s, u"Work"_s, 0.4, std::nullopt}});
        box->setVoice(&voice);
        box->setMaximumBoxHeight(280);
        fit();
    }
    // Keeps the box's foot 16 pixels above the page's and lets it grow upwards: a height of 100
    // puts its top at 280 - 100 - 16 = 164. The width of 520 leaves 20 on either side of a 560
    // page.
    void fit()
    {
        const int height = box->heightForWidth(520);
        box->setGeometry(20, page.height() - height - 16, 520, height);
    }
    // Fits again first, because text, chips or words set since the constructor can change the
    // height the box asks for. Returns the path of the picture, which the tests load back.
    QString save(const QString &name)
    {
        fit();
        return saveScreen(&page, u"composer-"_s + name);
    }
    // Members are destroyed from the last up, so the page, which owns the box as its child, goes
    // before the tray and the voice the box was given. Moving either below the page would leave
    // the box pointing at a destroyed object.
    Voice voice;
    Tray tray;
    QWidget page;
    MessageBox *box;
};

Job task(const QString &id, const QString &title, JobStatus status)
{
    Job job;
    job.id = id;
    job.title = title;
    job.status = status;
    return job;
}

// Each scope builds its own Host, so no text, chips or listening carries into the next picture.
// The checks only prove that a picture was written and can be loaded; how it looks is left to the
// person.
TEST(ComposerScreens, Box)
{
    {
        Host host;
        EXPECT_FALSE(QImage(host.save(u"empty"_s)).isNull());
    }
    {
        Host host;
        // Six lines, so the picture shows the box grown past a single line.
        host.box->setText(u"Fix the flaky upload test\nIt fails on CI about once a day\nThe log says the socket "
                          "closes early\nMaybe the retry is missing\nAdd a test that shows it\nThen open a PR"_s);
        EXPECT_FALSE(QImage(host.save(u"multiline"_s)).isNull());
    }
    {
        Host host;
        // The title carries a tag and an ampersand, so the picture shows whether the chip draws
        // them as plain characters.
        host.box->setTasks(QList<Job>{task(u"j1"_s, u"Fix <b>login</b> & logout"_s, JobStatus::running)});
        host.tray.setPlace(RunnerMac{u"m"_s, u"lab"_s, true, std::nullopt});
        host.tray.setItems({{Attachment::Kind::screenshot, u"/tmp/screenshot-3fa94c.png"_s},
                            {Attachment::Kind::file,
                             u"/tmp/0B12DE34-1111-2222-3333-444455556666-a-very-long-file-"
                             "name-that-keeps-going-and-going-on.txt"_s}});
        // The same id as the job given to the box above: the tray holds only ids, and the chip
        // takes its title from the box's jobs.
        host.tray.setTasks({u"j1"_s});
        host.box->setText(u"Look at these"_s);
        EXPECT_FALSE(QImage(host.save(u"chips"_s)).isNull());
    }
    {
        Host host;
        host.tray.setProblem(Tray::Problem::other(u"The clipboard has no text or image to attach."_s));
        host.page.show();
        EXPECT_FALSE(QImage(host.save(u"hint"_s)).isNull());
        host.page.hide();
    }
    {
        Host host;
        host.box->toggleListening();
        host.box->setWords(u"so what I would like is for the upload test to retry once before it fails"_s);
        EXPECT_FALSE(QImage(host.save(u"listening"_s)).isNull());
        host.box->stopListening();
    }
    {
        Host host;
        // The action would finish at once, but nothing clicks the slot here; setWorking is what
        // turns it to Stop.
        host.box->setStopTurn([]() -> QCoro::Task<> { co_return; });
        host.box->setWorking(true);
        EXPECT_FALSE(QImage(host.save(u"stop"_s)).isNull());
    }
}

// The texts of a menu's actions, separators left out.
QStringList actionTexts(const QMenu &menu)
{
    // Texts come back in menu order and as stored, so an ampersand that is escaped for display
    // still reads as two.
    QStringList texts;
    for (const QAction *action : menu.actions()) {
        if (!action->isSeparator())
            texts.append(action->text());
    }
    return texts;
}

// The attachment menu with its items each drawn and the chosen computer marked; the picker
// with its highlighted row lit and its attached task checked; the gauge's red dot for a week
// nearly full, and the popover's meters filled to each week's share.
TEST(ComposerScreens, MenuPickerAndGauge)
{
    Tray tray;
    tray.setMacs({{u"m1"_s, u"lab"_s, true, std::nullopt}, {u"m2"_s, u"A&B"_s, false, false}});
    tray.setPlace(RunnerMac{u"m1"_s, u"lab"_s, true, std::nullopt});
    AttachMenu menu(tray);
    menu.setOffersPlaces(true);
    menu.setOffersTasks(true);
    // Called after the tray and both offers are set, so the items are made from them.
    menu.rebuild();
    saveScreen(menu.menu(), u"composer-menu"_s);
    EXPECT_EQ(
        actionTexts(*menu.menu()),
        (QStringList{u"Screenshot"_s, u"Clipboard"_s, u"File…"_s, u"Attach tasks"_s, u"Run on another computer"_s}));
    const QImage items = menu.menu()->grab().toImage();
    for (QAction *action : menu.menu()->actions())
        EXPECT_FALSE(isPlain(items, menu.menu()->actionGeometry(action))) << action->text().toStdString();
    // The submenu hangs on the last action, the one for running on another computer, so this
    // relies on nothing following it in the menu.
    QMenu *places = menu.menu()->actions().last()->menu();
    ASSERT_NE(places, nullptr);
    saveScreen(places, u"composer-menu-computers"_s);
    const QStringList computers = actionTexts(*places);
    // This computer, the two from the tray, and one more entry whose text is not checked.
    ASSERT_EQ(computers.size(), 4);
    EXPECT_EQ(computers.at(0), u"This computer"_s);
    EXPECT_TRUE(computers.at(1).startsWith(u"Lab’s computer"_s)) << computers.at(1).toStdString();
    // In a menu text Qt takes a single ampersand as a shortcut mark, so a name holding one must
    // have it doubled to be drawn.
    EXPECT_TRUE(computers.at(2).startsWith(u"A&&B’s computer"_s)) << computers.at(2).toStdString();
    // The chosen computer's mark is not this computer's.
    const QImage choices = places->grab().toImage();
    const auto mark = [&](int item) {
        // The item number counts separators too, unlike the positions in the list of texts. The
        // strip cut out starts at the row's left edge, where the mark is.
        const QRect row = places->actionGeometry(places->actions().at(item));
        return choices.copy(QRect(row.topLeft(), QSize(row.height() + 8, row.height())));
    };
    EXPECT_NE(mark(0), mark(1));

    QList<Job> jobs;
    const QList<std::pair<QString, JobStatus>> titles{
        {u"Fix the flaky upload test"_s, JobStatus::running},
        {u"Write the release notes"_s, JobStatus::done},
        {u"Review the login change"_s, JobStatus::queued},
        {u"Upgrade Qt to 6.5"_s, JobStatus::interrupted},
        {u"Explain the crash in the tray menu"_s, JobStatus::running},
        {u"Remove the old appcast"_s, JobStatus::done},
        {u"A&B <b>bold</b> title"_s, JobStatus::queued},
        {u"Translate the settings page into a language with long words"_s, JobStatus::done},
    };
    // The id is made from the list's size before the append, so ids start at j0 and match the row
    // numbers: j1, attached below, is row 1, the release notes.
    for (const auto &[title, status] : titles)
        jobs.append(task(u"j"_s + QString::number(jobs.size()), title, status));
    TaskPicker picker(jobs, {u"j1"_s});
    picker.setFixedWidth(420);
    picker.model().setLit(2);
    saveScreen(&picker, u"composer-picker"_s);
    const QImage rows = drawnOn(&picker, Palette::sheet, 1);
    const auto place = [&](int row) {
        // visualRect answers in the viewport's coordinates; the picture is of the whole picker, so
        // the corner is mapped across.
        const QRect inList = picker.list()->visualRect(picker.model().index(row));
        return QRect(picker.list()->viewport()->mapTo(&picker, inList.topLeft()), inList.size());
    };
    // The row's end beyond its short title: lit or not; then where an attached task's check is.
    const auto end = [&](int row) {
        // A band 20 pixels wide, from 60 to 40 short of the row's right edge, with 6 trimmed off
        // top and bottom.
        return ink(rows, Palette::sheet, place(row).adjusted(place(row).width() - 60, 6, -40, -6));
    };
    const auto check = [&](int row) {
        const QRect at = place(row);
        return ink(rows, Palette::sheet, QRect(at.right() - Metrics::wideGap - 11, at.top() + 12, 11, 11));
    };
    EXPECT_GT(end(2), 0) << "the highlighted row is not lit";
    EXPECT_EQ(end(3), 0) << "a row that is not highlighted is lit";
    EXPECT_GT(check(1), 0) << "the attached task has no check";
    EXPECT_EQ(check(0), 0) << "a task that is not attached has a check";

    const QDateTime now = QDateTime::currentDateTimeUtc();
    UsageGauge gauge;
    gauge.setRows({{u"a"_s, u"claude"_s, u"Work"_s, 0.40, now.addSecs(2 * 3600 + 300)},
                   {u"b"_s, u"codex"_s, u"Personal & side"_s, 0.85, now.addDays(3)},
                   {u"c"_s, u"cursor"_s, u"Team"_s, 0.97, now.addSecs(40)},
                   {u"d"_s, u"gemini"_s, u"Signed out"_s, std::nullopt, std::nullopt}});
    RunnerShares::Share share;
    share.owner = u"ann"_s;
    share.account = u"Max plan"_s;
    share.share = 20;
    share.limitCents = 1000;
    share.usedCents = 250;
    gauge.setShares({share});
    gauge.resize(32, 32);
    saveScreen(&gauge, u"composer-gauge-button"_s);
    // The fullest week, 0.97, sets the level; the row without a share does not lower it.
    EXPECT_EQ(gauge.level(), 2);
    // Counted from the 32 by 32 size set above: the dot ends 4 pixels from the right edge and
    // starts 5 down.
    const QRect dot(int(32 - UsageGauge::dot - 4), 5, int(UsageGauge::dot), int(UsageGauge::dot));
    EXPECT_GT(pixelsOf(drawnOn(&gauge, Palette::window), Palette::red, dot, 30), 8) << "no red dot";
    gauge.show();
    gauge.open();
    saveScreen(gauge.popover(), u"composer-gauge"_s);
    // Each meter filled as far as its share, in the rows' order; the lent account's last.
    const QList<SetMeter *> meters = gauge.popover()->findChildren<SetMeter *>();
    // Four rows and the lent account. The loop below measures the first four only; the signed-out
    // row has no share, so its meter must be empty.
    ASSERT_EQ(meters.size(), 5);
    const QList<double> shares{0.40, 0.85, 0.97, 0.0};
    for (qsizetype i = 0; i < shares.size(); ++i) {
        SetMeter *meter = meters.at(i);
        const QImage drawn = drawnOn(meter, Palette::sheet, 1);
        int filled = 0;
        // Counts the filled pixels along the meter's middle line, one column at a time. On a meter
        // 200 wide, a share of 0.40 should fill about 80, and 0.04 allows 8 either way for rounded
        // ends and blended edges.
        for (int x = 0; x < drawn.width(); ++x)
            filled += pixelsOf(drawn, meter->fillColor(), QRect(x, SetMeter::height / 2, 1, 1), 16);
        EXPECT_NEAR(double(filled) / drawn.width(), shares.at(i), 0.04) << "meter " << i;
    }
    gauge.close();
}

} // namespace
} // namespace talvo::test
