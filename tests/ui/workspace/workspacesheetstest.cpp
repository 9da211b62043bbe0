// The workspace sheets: the tag field's keys, the tile, and the create and invite sheets; a
// paste from a real X clipboard into the fields that take text whole.
#include "core/platform/settings.h"
#include "core/sphere/profile.h"
#include "core/sphere/sheetmodels.h"
#include "core/sphere/spherelogo.h"
#include "ui/design/iconbutton.h"
#include "ui/design/palette.h"
#include "ui/pages/workspace/createspheresheet.h"
#include "ui/pages/workspace/fieldkit.h"
#include "ui/pages/workspace/invitesheet.h"
#include "ui/pages/workspace/picturewell.h"
#include "ui/pages/workspace/profilesheet.h"
#include "ui/pages/workspace/spheredialogs.h"
#include "ui/pages/workspace/spheretileview.h"
#include "ui/settings/setfield.h"

#include "core/sphere/spherefixture.h"
#include "support/awaittask.h"
#include "support/awkwardclipboards.h"
#include "support/fakerunner.h"
#include "support/paste.h"
#include "support/screens.h"
#include "support/testhome.h"
#include "support/xclipboardowner.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace talvo {
namespace {

using test::awaitTask;
using test::SphereAnswer;

// The tag field with its tags and draft kept as a sheet keeps them.
struct TagsHarness
{
    TagsHarness()
    {
        QObject::connect(&tags, &EmailTags::emailsEdited, [this](const QStringList &e) {
            emails = e;
            tags.setState(emails, draft);
        });
        QObject::connect(&tags, &EmailTags::draftEdited, [this](const QString &d) {
            draft = d;
            if (holdsTagSeparator(d)) {
                emails = commitDraft(emails, d);
                draft.clear();
            }
            tags.setState(emails, draft);
        });
        QObject::connect(&tags, &EmailTags::submitted, [this] { ++submits; });
        tags.resize(440, 120);
        tags.show();
        QApplication::setActiveWindow(&tags);
        tags.field()->setFocus();
    }
    EmailTags tags;
    QStringList emails;
    QString draft;
    int submits = 0;
};

TEST(EmailTagsTest, KeysMakeAndRemoveTags)
{
    TagsHarness h;
    QTest::keyClicks(h.tags.field(), u"a@x.org,b@x.org "_s);
    EXPECT_EQ(h.emails, (QStringList{u"a@x.org"_s, u"b@x.org"_s}));
    EXPECT_TRUE(h.tags.field()->text().isEmpty());

    // Return with a draft commits it and is taken, so the sheet sends nothing.
    QTest::keyClicks(h.tags.field(), u"bob"_s);
    QTest::keyClick(h.tags.field(), Qt::Key_Return);
    EXPECT_EQ(h.emails.constLast(), u"bob"_s);
    EXPECT_EQ(h.submits, 0);
    EXPECT_TRUE(h.tags.frame()->isBad());
    QTest::keyClick(h.tags.field(), Qt::Key_Return);
    EXPECT_EQ(h.submits, 1);

    // Tab reaches each chip; Space on one removes it.
    ASSERT_EQ(h.tags.chips().size(), 3);
    h.tags.chips().at(0)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), h.tags.chips().at(1));
    EXPECT_EQ(h.tags.chips().at(1)->accessibleName(), u"Remove b@x.org"_s);
    QTest::keyClick(h.tags.chips().at(1), Qt::Key_Space);
    EXPECT_EQ(h.emails, (QStringList{u"a@x.org"_s, u"bob"_s}));
    h.tags.field()->setFocus();
    QTest::keyClick(h.tags.field(), Qt::Key_Backspace);
    EXPECT_EQ(h.emails, QStringList{u"a@x.org"_s});
    EXPECT_FALSE(h.tags.frame()->isBad());
    h.tags.chips().at(0)->setFocus();
    QTest::keyClick(h.tags.chips().at(0), Qt::Key_Delete);
    EXPECT_TRUE(h.emails.isEmpty());
    QTest::keyClick(h.tags.field(), Qt::Key_Backspace); // nothing left to remove
    EXPECT_TRUE(h.emails.isEmpty());
}

TEST(EmailTagsTest, APasteKeepsTheChipsThatStay)
{
    TagsHarness h;
    h.emails = {u"a@x.org"_s, u"b@x.org"_s};
    h.tags.setState(h.emails, {});
    const QList<TagChip *> before = h.tags.chips();
    QTest::keyClicks(h.tags.field(), u"c@x.org, d@x.org "_s);
    ASSERT_EQ(h.emails, (QStringList{u"a@x.org"_s, u"b@x.org"_s, u"c@x.org"_s, u"d@x.org"_s}));
    ASSERT_EQ(h.tags.chips().size(), 4);
    EXPECT_EQ(h.tags.chips().at(0), before.at(0));
    EXPECT_EQ(h.tags.chips().at(1), before.at(1));

    // A removed chip leaves the field; a new order is the Tab order, ending in the text field.
    h.tags.setState({u"d@x.org"_s, u"a@x.org"_s, u"c@x.org"_s}, {});
    EXPECT_EQ(before.at(1)->parentWidget(), nullptr);
    const QList<TagChip *> chips = h.tags.chips();
    ASSERT_EQ(chips.size(), 3);
    EXPECT_EQ(chips.at(1), before.at(0));
    QStringList tabbed;
    chips.at(0)->setFocus(Qt::TabFocusReason);
    for (int step = 0; step < 3; ++step) {
        const auto *chip = qobject_cast<TagChip *>(QApplication::focusWidget());
        tabbed << (chip ? chip->address() : QString());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(tabbed, (QStringList{u"d@x.org"_s, u"a@x.org"_s, u"c@x.org"_s}));
    EXPECT_EQ(QApplication::focusWidget(), h.tags.field());

    // An entry given twice has a chip each; the second goes with its entry, leaving none behind.
    h.tags.setState({u"cy"_s, u"cy"_s, u"a@x.org"_s}, {});
    ASSERT_EQ(h.tags.chips().size(), 3);
    EXPECT_NE(h.tags.chips().at(0), h.tags.chips().at(1));
    h.tags.setState({u"cy"_s, u"a@x.org"_s}, {});
    EXPECT_EQ(h.tags.frame()->findChildren<TagChip *>().size(), 2);
}

TEST(EmailTagsTest, ManyTagsWrapAndShowTheirBadOnes)
{
    TagsHarness h;
    h.emails = {u"ann@acme.example"_s, u"bo@acme.example"_s, u"a-rather-long-address@subdomain.acme.example"_s,
                u"cy"_s};
    h.tags.setState(h.emails, {});
    h.tags.resize(440, h.tags.heightForWidth(440) > 0 ? h.tags.heightForWidth(440) : 160);
    test::saveScreen(&h.tags, u"workspace-email-tags"_s);
    const QList<QLabel *> labels = h.tags.findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [](QLabel *l) { return l->isVisible() && l->text() == u"Not an email: cy"_s; }));
}

// The logo's file dialog opens on one filter of every picture kind Talvo reads, PNG and JPEG
// among them, not on the first kind alone; each kind keeps a filter of its own after it.
TEST(PictureFileTest, TheDialogOpensOnEveryPictureKind)
{
    QWidget parent;
    parent.show();
    CreateSphereSheet::pickWithFileDialog(&parent, [](QImage) {});
    auto *dialog = parent.findChild<QFileDialog *>();
    ASSERT_TRUE(dialog);
    const QStringList filters = dialog->nameFilters();
    ASSERT_GE(filters.size(), 2);
    EXPECT_EQ(dialog->selectedNameFilter(), filters.constFirst());
    const QString first = filters.constFirst();
    const QStringList opened = first.mid(first.indexOf(u'(') + 1).chopped(1).split(u' ');
    for (const char *pattern : {"*.png", "*.jpg", "*.jpeg", "*.bmp", "*.gif"})
        EXPECT_TRUE(opened.contains(QLatin1StringView(pattern))) << first.toStdString() << " lacks " << pattern;
    const QMimeDatabase mimes;
    for (const QByteArray &type : QImageReader::supportedMimeTypes()) {
        for (const QString &pattern : mimes.mimeTypeForName(QString::fromLatin1(type)).globPatterns())
            EXPECT_TRUE(opened.contains(pattern)) << type.constData();
    }
    dialog->reject();
}

// The chosen file is read as a pasted one is: off the main thread, so that the dialog's Open
// returns at once, and only a regular file of at most 64 MB. Read within Open, a FIFO would
// block it for good, and /dev/zero would read until memory runs out.
TEST(PictureFileTest, AChosenFileIsReadOffTheMainThreadAsAPasteIs)
{
    QTemporaryDir folder{test::TestHome::path() + u"/picturefile-XXXXXX"_s};
    QImage blue(8, 8, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    const QString picture = folder.filePath(u"blue.png"_s);
    ASSERT_TRUE(blue.save(picture));
    const QString fifo = folder.filePath(u"pipe.png"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString large = folder.filePath(u"large.png"_s);
    {
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(pictureFileLimit + 1));
    }
    const struct
    {
        QString path;
        bool picture;
    } cases[] = {{picture, true}, {fifo, false}, {u"/dev/zero"_s, false}, {large, false}};
    QWidget parent;
    parent.show();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        std::optional<std::optional<QImage>> read;
        pickPictureFile(&parent, u"Choose a picture"_s, [&read](std::optional<QImage> image) { read = image; });
        QPointer<QFileDialog> dialog = parent.findChild<QFileDialog *>();
        ASSERT_TRUE(dialog);
        dialog->selectFile(c.path);
        static_cast<QDialog *>(dialog.data())->accept(); // Open returns: nothing is read within it
        ASSERT_TRUE(test::waitUntil([&] { return read.has_value(); }));
        ASSERT_EQ(read->has_value(), c.picture);
        if (c.picture) {
            EXPECT_EQ((*read)->pixelColor(0, 0), QColor(Qt::blue));
        }
        delete dialog.data(); // the next case finds its own
    }
}

TEST(SphereTileTest, RadiusAndLetterFollowTheSize)
{
    EXPECT_DOUBLE_EQ(sphereTileRadius(40), 12.4);
    EXPECT_DOUBLE_EQ(sphereTileLetterSize(40), 20);
    EXPECT_DOUBLE_EQ(sphereTileRadius(41), 10.25);
    EXPECT_DOUBLE_EQ(sphereTileLetterSize(41), 18.04);
}

TEST(SphereTileTest, TilesShowTheStoredLogoUntilItIsRemoved)
{
    SphereTile::removeLogo();
    QWidget row;
    auto *layout = new QHBoxLayout(&row);
    auto *small = new SphereTileView(u"acme"_s, 26, &row);
    layout->addWidget(small);
    layout->addWidget(new SphereTileView(u"Acme"_s, 40, &row));
    layout->addWidget(new SphereTileView(u"\u00e9cole"_s, 64, &row));
    auto *logo = new SphereTileView(u"Logo"_s, 64, &row);
    QImage picture(300, 200, QImage::Format_ARGB32);
    picture.fill(QColor(40, 120, 220));
    logo->setImage(picture, false);
    layout->addWidget(logo);
    row.resize(260, 80);
    test::saveScreen(&row, u"workspace-tile"_s);

    ASSERT_TRUE(SphereTile::saveLogo(picture));
    EXPECT_FALSE(sharedSphereLogo().isNull());
    const qint64 decoded = sharedSphereLogo().cacheKey();
    EXPECT_EQ(sharedSphereLogo().cacheKey(), decoded); // decoded once per change
    SphereTile::removeLogo();
    EXPECT_TRUE(sharedSphereLogo().isNull());
    const QImage shown = small->grab().toImage();
    EXPECT_NE(shown.pixelColor(shown.rect().center()), QColor(40, 120, 220));
}

// Takes the mails that would open in the user's mail application.
class MailCatcher : public QObject
{
    Q_OBJECT
public:
    MailCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("mailto"), this, "open"); }
    ~MailCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("mailto")); }
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

QCoro::Task<std::optional<QString>> noEmail() { co_return std::nullopt; }

QCoro::Task<std::optional<QString>> companyEmail() { co_return u"me@acme.example"_s; }

class CreateSheetViewTest : public testing::Test
{
protected:
    test::FakeSphereServer server;
    std::shared_ptr<CreateSphereModel> model =
        CreateSphereModel::make([] { return std::optional<Runner>(); }, {}, [this] { return server.base(); });
    int closes = 0;
};

TEST_F(CreateSheetViewTest, ShowsItsStatesAndNamesLiterally)
{
    model->findOwnEmail(noEmail);
    {
        CreateSphereSheet sheet(model, [this] { ++closes; });
        sheet.show();
        test::saveScreen(&sheet, u"create-sheet-empty"_s);
        EXPECT_FALSE(sheet.createButton()->isEnabled());
        QTest::keyClick(&sheet, Qt::Key_Escape);
        EXPECT_EQ(closes, 1);
        EXPECT_EQ(sheet.closeButton()->accessibleName(), u"Close"_s);
    }

    auto withEmail =
        CreateSphereModel::make([] { return std::optional<Runner>(); }, {}, [this] { return server.base(); });
    withEmail->findOwnEmail(companyEmail);
    QTest::qWait(10);
    server.on("GET", "/v0.1/spheres/a-j", SphereAnswer{404, {}});
    CreateSphereSheet sheet(
        withEmail, [] {}, nullptr,
        [](QWidget *, std::function<void(QImage)> picked) {
            QImage logo(64, 64, QImage::Format_ARGB32);
            logo.fill(QColor(220, 90, 60));
            picked(logo);
        });
    sheet.show();
    QApplication::setActiveWindow(&sheet);
    sheet.nameField()->setFocus();
    QTest::keyClicks(sheet.nameField(), u"A&J <b>x</b>"_s);
    EXPECT_EQ(withEmail->slug(), u"a-j-b-x-b"_s);
    sheet.logoButton()->click();
    EXPECT_FALSE(withEmail->image().isNull());
    EXPECT_EQ(sheet.badgeButton()->accessibleName(), u"Remove logo"_s);
    withEmail->setTypedSlug(u"a-j"_s);
    ASSERT_TRUE(test::waitUntil([&] { return withEmail->slugFree(); }));
    withEmail->setEmails({u"ann@acme.example"_s, u"cy"_s});
    EXPECT_EQ(sheet.statusLabel()->text(), u"\u2713 Available"_s);
    EXPECT_FALSE(sheet.createButton()->isEnabled()); // "cy" is no address
    test::saveScreen(&sheet, u"create-sheet-filled"_s);
    EXPECT_EQ(sheet.nameField()->text(), u"A&J <b>x</b>"_s);
}

// Every field of the sheet keeps its text on Ctrl+V, whatever state the clipboard is in.
TEST_F(CreateSheetViewTest, ItsFieldsTakeAPasteFromAnAwkwardClipboard)
{
    model->findOwnEmail(noEmail);
    CreateSphereSheet sheet(model, [] {});
    sheet.show();
    const QList<QLineEdit *> fields = sheet.findChildren<QLineEdit *>();
    ASSERT_GE(fields.size(), 2);
    for (const test::AwkwardClipboard &clipboard : test::awkwardClipboards()) {
        SCOPED_TRACE(clipboard.name);
        clipboard.put();
        for (QLineEdit *field : fields) {
            const QString before = field->text();
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
            EXPECT_EQ(field->text(), before) << field->accessibleName().toStdString();
        }
    }
}

TEST_F(CreateSheetViewTest, ATakenAddressAndCreating)
{
    // A runner that answers late, so that the creation is seen running.
    test::FakeRunner runner;
    runner.on("GET", "/v1/talvid/sphere",
              test::FakeAnswer::json(500, R"({"error":"down"})").delay(std::chrono::milliseconds(400)));
    const auto slow = CreateSphereModel::make([&runner] { return std::optional<Runner>(runner.runner()); }, {},
                                              [this] { return server.base(); });
    slow->findOwnEmail(noEmail);
    server.on("GET", "/v0.1/spheres/acme", SphereAnswer{401, {}});
    CreateSphereSheet sheet(slow, [] {});
    sheet.show();
    slow->setName(u"Acme"_s);
    ASSERT_TRUE(test::waitUntil([&] { return slow->slugProblem().has_value(); }));
    EXPECT_EQ(sheet.statusLabel()->text(), u"acme is taken"_s);
    EXPECT_EQ(sheet.statusLabel()->textFormat(), Qt::PlainText);
    EXPECT_FALSE(sheet.createButton()->isEnabled());
    test::saveScreen(&sheet, u"create-sheet-taken"_s);
    slow->setTypedSlug(u"acme-team"_s);
    ASSERT_TRUE(sheet.createButton()->isEnabled());
    sheet.createButton()->click();
    EXPECT_TRUE(slow->creating());
    EXPECT_EQ(sheet.createButton()->text(), u"Creating\u2026"_s);
    EXPECT_FALSE(sheet.createButton()->isEnabled());
    test::saveScreen(&sheet, u"create-sheet-creating"_s);
    ASSERT_TRUE(test::waitUntil([&] { return !slow->creating(); }));
    // The runner's own word stands, whatever it begins with.
    EXPECT_EQ(slow->problem(), u"down"_s);
}

class InviteSheetViewTest : public test::SphereFixture
{
protected:
    InviteSheetViewTest()
    {
        answerMembership(membership());
        server.on("GET", "/v0.1/spheres/acme",
                  SphereAnswer{200, R"({"name":"A&J <b>x</b>","admins":[")" + owner.toUtf8() + R"("]})"},
                  "directory:read");
        server.on("GET", "/v0.1/spheres/acme/members", SphereAnswer{200, "{}"}, "directory:read");
        server.on("GET", "/v0.1/spheres/acme/invitations", SphereAnswer{200, R"({"invitations":[]})"}, "admin");
    }
    SphereModel model{source()};
};

TEST_F(InviteSheetViewTest, AMemberIsToldWhoInvites)
{
    const auto sheetModel = InviteSheetModel::make(model);
    sheetModel->findOwnEmail(noEmail);
    InviteSheet sheet(sheetModel, [] {});
    sheet.show();
    test::saveScreen(&sheet, u"invite-sheet-member"_s);
    EXPECT_TRUE(sheet.tags()->isHidden() || !sheet.tags()->isVisible());
}

// Typed as people type a list: each separator makes a tag of what stands before it, and a
// blank after a comma is no start of the next address.
TEST_F(InviteSheetViewTest, TypingAListMakesATagOfEachAddress)
{
    awaitTask(model.refresh());
    ASSERT_TRUE(model.admin());
    const auto sheetModel = InviteSheetModel::make(model);
    sheetModel->findOwnEmail(noEmail);
    InviteSheet sheet(sheetModel, [] {});
    sheet.show();
    QApplication::setActiveWindow(&sheet);
    QLineEdit *field = sheet.tags()->field();
    field->setFocus();
    QTest::keyClicks(field, u"ann@acme.example, bo@acme.example,  cy"_s);
    EXPECT_EQ(sheetModel->emails(), (QStringList{u"ann@acme.example"_s, u"bo@acme.example"_s}));
    EXPECT_EQ(sheetModel->draft(), u"cy"_s);
    EXPECT_EQ(field->text(), u"cy"_s);
    ASSERT_EQ(sheet.tags()->chips().size(), 2);
    EXPECT_FALSE(sheet.tags()->frame()->isBad()) << "no address is cut into a red chip";
}

// With no mail program the links are made all the same, and the sheet says they are the user's to send.
TEST_F(InviteSheetViewTest, InvitationsNoMailProgramTookAreLeftToCopy)
{
    awaitTask(model.refresh());
    ASSERT_TRUE(model.admin());
    ASSERT_FALSE(QDesktopServices::openUrl(QUrl(u"mailto:ann@acme.example"_s))) << "this test's platform opens mail";
    server.on(
        "POST", "/v0.1/spheres/acme/invitations",
        [](const test::SphereRequest &) {
            return SphereAnswer{200, R"({"invitation_id":"i1","secret":"hush"})"};
        },
        "admin");
    const auto sheetModel = InviteSheetModel::make(model);
    sheetModel->findOwnEmail(companyEmail);
    InviteSheet sheet(sheetModel, [] {});
    sheet.show();
    sheetModel->setEmails({u"ann@acme.example"_s});
    ASSERT_TRUE(sheet.sendButton()->isEnabled());
    sheet.sendButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return !sheetModel->sending(); }));
    EXPECT_EQ(sheet.madeList()->model()->rowCount(), 1);
    EXPECT_TRUE(sheet.problemLabel()->isVisible());
    EXPECT_EQ(sheet.problemLabel()->text(),
              u"No mail program opened the invitations: copy each link below and send it yourself."_s);
}

TEST_F(InviteSheetViewTest, AnAdminSendsAndCopies)
{
    awaitTask(model.refresh());
    ASSERT_TRUE(model.admin());
    MailCatcher mail;
    int n = 0;
    server.on(
        "POST", "/v0.1/spheres/acme/invitations",
        [&n](const test::SphereRequest &) {
            ++n;
            if (n == 3)
                return SphereAnswer{500, R"({"error":"The Talvosphere is busy."})"};
            return SphereAnswer{200, "{\"invitation_id\":\"i" + QByteArray::number(n) + "\",\"secret\":\"hush\"}"};
        },
        "admin");
    const auto sheetModel = InviteSheetModel::make(model);
    sheetModel->findOwnEmail(companyEmail);
    QTest::qWait(10);
    InviteSheet sheet(sheetModel, [] {});
    sheet.show();
    EXPECT_EQ(sheet.titleLabel()->text(), u"Invite to A&J <b>x</b>\u2019s Talvosphere"_s);
    EXPECT_EQ(sheet.titleLabel()->textFormat(), Qt::PlainText);
    test::saveScreen(&sheet, u"invite-sheet-admin"_s);

    sheetModel->setEmails({u"ann@acme.example"_s, u"bo@acme.example"_s, u"cy@acme.example"_s});
    ASSERT_TRUE(sheet.sendButton()->isEnabled());
    sheet.sendButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return !sheetModel->sending(); }));
    EXPECT_EQ(sheet.madeList()->model()->rowCount(), 2);
    EXPECT_EQ(mail.opened.size(), 2);
    EXPECT_TRUE(sheet.problemLabel()->isVisible());
    QCoreApplication::processEvents();
    test::saveScreen(&sheet, u"invite-sheet-partial"_s);

    sheet.sendButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return !sheetModel->sending(); }));
    EXPECT_EQ(sheet.madeList()->model()->rowCount(), 3);
    EXPECT_EQ(sheet.sendButton()->text(), u"Sent"_s);
    sheet.madeList()->setFocus();
    sheet.madeList()->setCurrentIndex(sheet.madeList()->model()->index(1, 0));
    QTest::keyClick(sheet.madeList(), Qt::Key_Space);
    EXPECT_EQ(QApplication::clipboard()->text(), sheetModel->made().made().at(1).link.url());
    QCoreApplication::processEvents(); // the list lays its new row out on the next turn
    EXPECT_TRUE(sheet.madeList()->visualRect(sheet.madeList()->model()->index(2, 0)).bottom()
                < sheet.madeList()->viewport()->height());
    test::saveScreen(&sheet, u"invite-sheet-sent"_s);
    // The secret shows nowhere.
    for (QWidget *widget : sheet.findChildren<QWidget *>()) {
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            EXPECT_FALSE(label->text().contains(u"hush"_s));
        }
        EXPECT_FALSE(widget->toolTip().contains(u"hush"_s));
        EXPECT_FALSE(widget->accessibleName().contains(u"hush"_s));
    }
}

// The sheet opens in its field: the first address typed lands there. A made link's "Copy link"
// that Tab reaches shows the keys' ring.
TEST_F(InviteSheetViewTest, TheSheetOpensInItsFieldAndCopyLinkShowsTheKeys)
{
    awaitTask(model.refresh());
    ASSERT_TRUE(model.admin());
    MailCatcher mail;
    server.on(
        "POST", "/v0.1/spheres/acme/invitations",
        [](const test::SphereRequest &) {
            return SphereAnswer{200, R"({"invitation_id":"i1","secret":"hush"})"};
        },
        "admin");
    const auto sheetModel = InviteSheetModel::make(model);
    sheetModel->findOwnEmail(noEmail);
    InviteSheet sheet(sheetModel, [] {});
    sheet.show();
    QApplication::setActiveWindow(&sheet);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    EXPECT_EQ(QApplication::focusWidget(), sheet.tags()->field())
        << "the focus at the start: "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    if (QWidget *focus = QApplication::focusWidget())
        QTest::keyClicks(focus, u"ann@acme.example,"_s);
    EXPECT_EQ(sheetModel->emails(), QStringList{u"ann@acme.example"_s}) << "the first address typed";

    sheetModel->setEmails({u"ann@acme.example"_s});
    sheet.sendButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return sheet.madeList()->model()->rowCount() == 1; }));
    QListView *made = sheet.madeList();
    const auto ringed = [made] {
        const QImage shot = made->grab().toImage();
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (const QColor seen = shot.pixelColor(x, y); std::abs(seen.red() - Palette::focusRing.red()) < 24
                    && std::abs(seen.green() - Palette::focusRing.green()) < 24
                    && std::abs(seen.blue() - Palette::focusRing.blue()) < 24)
                    return true;
        return false;
    };
    EXPECT_FALSE(ringed());
    made->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return made->hasFocus() && made->currentIndex().isValid(); }));
    EXPECT_TRUE(ringed()) << "the ring of Copy link";
}

// Typed text stays typed. "one@…, two@…" leaves a tag and a typed address; clicking the tag,
// through the sheet's window as the window system delivers it, removes it and leaves the focus
// in the field with the caret after "two@…" and nothing selected, whether or not the sheet was
// the active window at the click. The next keys type on; Space makes a tag, never closes the
// sheet. A press anywhere in the three-line box, below the line too, puts the caret there.
TEST_F(InviteSheetViewTest, ARemovedTagLeavesWhatWasTypedTyped)
{
    awaitTask(model.refresh());
    ASSERT_TRUE(model.admin());
    QWidget page;
    page.resize(640, 480);
    page.show();
    for (const bool active : {true, false}) {
        SCOPED_TRACE(active ? "the sheet active at the click" : "another window active at the click");
        const auto sheetModel = InviteSheetModel::make(model);
        sheetModel->findOwnEmail(noEmail);
        int closes = 0;
        QPointer<InviteSheet> sheet = new InviteSheet(
            sheetModel, [&closes] { ++closes; }, &page);
        sheet->open();
        sheet->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
        QLineEdit *field = sheet->tags()->field();
        field->setFocus();
        QTest::keyClicks(field, u"one@example.org, two@example.org"_s);
        ASSERT_EQ(sheetModel->emails(), QStringList{u"one@example.org"_s});
        ASSERT_EQ(field->text(), u"two@example.org"_s);

        QWidget other;
        if (!active) {
            other.resize(160, 90);
            other.show();
            other.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        }
        TagChip *chip = sheet->tags()->chips().at(0);
        QTest::mouseClick(sheet->windowHandle(), Qt::LeftButton, {}, chip->mapTo(sheet.data(), chip->rect().center()));
        EXPECT_TRUE(sheetModel->emails().isEmpty());
        ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); })) << "the field has the keys";
        EXPECT_FALSE(field->hasSelectedText()) << field->selectedText().toStdString();
        EXPECT_EQ(field->cursorPosition(), field->text().size());
        for (const char key : QByteArray(" x"))
            QTest::keyClick(sheet->windowHandle(), key);
        EXPECT_EQ(sheetModel->emails(), QStringList{u"two@example.org"_s}) << "Space made a tag of it";
        EXPECT_EQ(field->text(), u"x"_s);
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(closes, 0);

        // Below the field's line, in the box: the caret goes after "x".
        sheet->closeButton()->setFocus();
        ModalField *box = sheet->tags()->frame();
        const QPoint low(box->width() / 2, box->height() - 6);
        ASSERT_FALSE(field->geometry().contains(low));
        QTest::mouseClick(sheet->windowHandle(), Qt::LeftButton, {}, box->mapTo(sheet.data(), low));
        EXPECT_TRUE(field->hasFocus());
        EXPECT_EQ(field->cursorPosition(), 1);
        QTest::keyClick(sheet->windowHandle(), 'y');
        EXPECT_EQ(field->text(), u"xy"_s);
        delete sheet;
    }
}

// A new sheet opens on its own state: the failure of a link asked for in an earlier sheet stays
// with that sheet; one asked for in this sheet shows, also when worded as the one before.
TEST_F(InviteSheetViewTest, ANewSheetOpensWithoutTheLastSheetsFailure)
{
    awaitTask(model.refresh());
    server.on("POST", "/v0.1/spheres/acme/invitations", SphereAnswer{200, R"({"invitation_id":"t1"})"}, "admin");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "the first sheet" : "the next sheet");
        const auto sheetModel = InviteSheetModel::make(model);
        sheetModel->findOwnEmail(noEmail);
        InviteSheet sheet(sheetModel, [] {});
        sheet.show();
        EXPECT_FALSE(sheet.problemLabel()->isVisibleTo(&sheet)) << "opens on no failure";
        ASSERT_TRUE(sheetModel->makeLink());
        ASSERT_TRUE(test::waitUntil([&] { return !model.busy(); }));
        EXPECT_TRUE(sheet.problemLabel()->isVisibleTo(&sheet));
        EXPECT_EQ(sheet.problemLabel()->text(), u"The Talvosphere's invitation came without its secret."_s);
    }
}

// Every sheet and dialog of the workspace pages with a field takes a click that lands in it,
// through its window as the window system delivers it, while another window is active.
// A paste from a program that owns the clipboard of a real X server, as xclip or a terminal
// does: a value that begins with U+FEFF keeps it, whichever of the UTF-8 targets the program
// offers. Runs in the talvo_paste_on_x11 run; skipped elsewhere.
TEST(PasteFromAnXClipboard, AValueKeepsItsLeadingByteOrderMarkWhicheverTargetsAreOffered)
{
    if (QGuiApplication::platformName() != QLatin1StringView("xcb"))
        GTEST_SKIP() << "needs a real X server: the talvo_paste_on_x11 run";
    QTemporaryDir folder{test::TestHome::path() + u"/pastefromx-XXXXXX"_s};
    Settings settings{folder.filePath(u"settings.conf"_s)};
    Profile profile{settings, folder.filePath(u"profile-picture"_s)};
    const std::shared_ptr<CreateSphereModel> sphere =
        CreateSphereModel::make([] { return std::optional<Runner>(); }, {}, [] { return QUrl(); });

    // The fields, each in a window of its own, as the user meets them.
    struct Field
    {
        const char *name;
        std::function<std::unique_ptr<QWidget>()> make;
        std::function<QLineEdit *(QWidget &)> edit;
    };
    const Field fields[] = {
        {"the vault's value", [] { return std::make_unique<SetField>(u"Value"_s, QString(), true, 220); },
         [](QWidget &made) { return &static_cast<SetField &>(made).edit(); }},
        {"the profile's name", [&profile] { return std::make_unique<ProfileSheet>(profile, [] {}); },
         [](QWidget &made) { return static_cast<ProfileSheet &>(made).nameField(); }},
        {"a workspace's name", [&sphere] { return std::make_unique<CreateSphereSheet>(sphere, [] {}); },
         [](QWidget &made) { return static_cast<CreateSphereSheet &>(made).nameField(); }},
    };
    const QList<QList<QByteArray>> offers = {
        {"UTF8_STRING"}, {"text/plain;charset=utf-8"}, {"UTF8_STRING", "text/plain;charset=utf-8"}};
    for (const QList<QByteArray> &targets : offers) {
        const test::XClipboardOwner owner("\xEF\xBB\xBF"
                                          "Bea",
                                          targets);
        ASSERT_TRUE(owner.owns());
        // Once Qt has heard of the new owner: UTF8_STRING is "text/plain" to it.
        const bool plain = targets.contains("UTF8_STRING");
        const bool utf8 = targets.contains("text/plain;charset=utf-8");
        ASSERT_TRUE(test::waitUntil([&] {
            const QMimeData *data = QGuiApplication::clipboard()->mimeData();
            return data && data->hasFormat(u"text/plain"_s) == plain
                && data->hasFormat(u"text/plain;charset=utf-8"_s) == utf8;
        }));
        for (const Field &field : fields) {
            for (const test::PasteBy by : {test::PasteBy::key, test::PasteBy::menu}) {
                SCOPED_TRACE(testing::Message()
                             << targets.join(" and ").constData() << ", " << field.name << ", " << test::pasteName(by));
                const std::unique_ptr<QWidget> made = field.make();
                made->show();
                QLineEdit *edit = field.edit(*made);
                edit->clear();
                ASSERT_TRUE(test::paste(edit, by));
                EXPECT_EQ(edit->text(), u"\uFEFFBea"_s);
            }
        }
    }
}

TEST(WorkspaceSheetClicks, EachFieldTakesAClickWhateverWindowWasActive)
{
    QWidget page;
    page.resize(640, 480);
    page.show();
    const auto server = [] { return std::optional<QUrl>(QUrl(QStringLiteral("https://sphere.test"))); };
    const struct
    {
        const char *name;
        std::function<QWidget *()> open;
        std::function<QLineEdit *(QWidget *)> field;
    } cases[] = {
        {"the create sheet",
         [&] {
             auto *sheet = new CreateSphereSheet(
                 CreateSphereModel::make([] { return std::optional<Runner>(); }, {}, server), [] {}, &page);
             sheet->open();
             return sheet;
         },
         [](QWidget *sheet) { return static_cast<CreateSphereSheet *>(sheet)->nameField(); }},
        {"the delete dialog",
         [&] {
             return SphereDeleteDialog::openOver(&page, QStringLiteral("Delete Acme?"), QStringLiteral("Type it."),
                                                 QStringLiteral("Acme"), [](std::optional<QString>) {});
         },
         [](QWidget *dialog) { return static_cast<SphereDeleteDialog *>(dialog)->field(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<QWidget> sheet = c.open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        QWidget other;
        other.resize(160, 90);
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        QLineEdit *field = c.field(sheet);
        QTest::mouseClick(sheet->windowHandle(), Qt::LeftButton, {},
                          field->mapTo(sheet.data(), field->rect().center()));
        EXPECT_TRUE(test::waitUntil([&] { return field->hasFocus(); }));
        QTest::keyClicks(field, QStringLiteral("Acme"));
        EXPECT_EQ(field->text(), QStringLiteral("Acme"));
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(sheet->isVisible());
        delete sheet;
    }
}

} // namespace
} // namespace talvo

#include "workspacesheetstest.moc"
