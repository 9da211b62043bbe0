#include "ui/pages/workspace/profilesheet.h"

#include "core/platform/settings.h"
#include "core/sphere/profile.h"
#include "support/awaittask.h"
#include "support/awkwardclipboards.h"
#include "support/paste.h"
#include "support/screens.h"
#include "support/testhome.h"
#include "ui/pages/workspace/picturewell.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;

QImage filled(const QColor &colour, QSize size = {300, 200})
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// A profile named Ann with no picture, and its sheet; picking hands over `picked`.
struct ProfileSheetTest : testing::Test
{
    ProfileSheetTest()
    {
        profile.save(u"Ann"_s, std::nullopt);
        made = std::make_unique<ProfileSheet>(
            profile, [this] { ++closes; }, nullptr,
            [this](QWidget *, std::function<void(QImage)> done) {
                if (picked)
                    done(*picked);
            });
        made->show();
    }

    QTemporaryDir folder{test::TestHome::path() + u"/profilesheet-XXXXXX"_s};
    Settings settings{folder.filePath(u"settings.conf"_s)};
    Profile profile{settings, folder.filePath(u"profile-picture"_s)};
    int closes = 0;
    std::optional<QImage> picked;
    std::unique_ptr<ProfileSheet> made;
    ProfileSheet &sheet() { return *made; }
};

TEST_F(ProfileSheetTest, EditsStayInTheSheetUntilSaveAndCloseKeepsNothing)
{
    EXPECT_EQ(sheet().nameField()->text(), u"Ann"_s);
    EXPECT_EQ(sheet().pictureButton()->accessibleName(), u"Add a picture"_s);
    EXPECT_EQ(sheet().badge()->accessibleName(), u"Add a picture"_s);

    // The badge without a picture chooses one; a cancelled choice changes nothing.
    sheet().badge()->click();
    EXPECT_EQ(sheet().image(), std::nullopt);
    picked = filled(Qt::red);
    sheet().badge()->click();
    ASSERT_TRUE(sheet().image());
    EXPECT_EQ(sheet().pictureButton()->accessibleName(), u"Change picture"_s);
    EXPECT_EQ(sheet().badge()->accessibleName(), u"Remove picture"_s);
    QTest::keyClicks(sheet().nameField(), u" Lee"_s);
    EXPECT_EQ(sheet().shownName(), u"Ann Lee"_s);
    EXPECT_EQ(profile.given(), u"Ann"_s) << "nothing reaches the profile before Save";
    EXPECT_EQ(profile.picture(), std::nullopt);

    QTest::keyClick(&sheet(), Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(profile.given(), u"Ann"_s);
    EXPECT_EQ(profile.picture(), std::nullopt);
}

TEST_F(ProfileSheetTest, SaveStoresTheTrimmedNameAndThePictureThenCloses)
{
    sheet().nameField()->clear();
    QTest::keyClicks(sheet().nameField(), u"  Bea  "_s);
    picked = filled(Qt::blue);
    sheet().pictureButton()->click();
    test::saveScreen(&sheet(), u"profile-sheet"_s);
    QTest::keyClick(sheet().nameField(), Qt::Key_Return);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(profile.given(), u"Bea"_s);
    ASSERT_TRUE(profile.picture());
    EXPECT_EQ(profile.picture()->size(), QSize(256, 256));
    EXPECT_TRUE(QFile::exists(folder.filePath(u"profile-picture"_s)));

    // Removed in a later sheet and saved, the picture and its file go.
    ProfileSheet again(profile, [this] { ++closes; });
    ASSERT_TRUE(again.image());
    again.removePicture();
    again.saveButton()->click();
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(profile.picture(), std::nullopt);
    EXPECT_FALSE(QFile::exists(folder.filePath(u"profile-picture"_s)));
}

// A name pasted, by key or by the field's menu, is the clipboard's text whole: a U+FEFF that opens it is a character like any
// other, kept as typed, in the field and in the name saved.
TEST_F(ProfileSheetTest, APastedNameKeepsEveryCharacterOfTheClipboard)
{
    const struct
    {
        QByteArray clipboard;
        QString name;
    } cases[] = {
        {"\xEF\xBB\xBF"
         "Bea",
         u"\uFEFFBea"_s},
        {"B\xEF\xBB\xBF"
         "ea",
         u"B\uFEFFea"_s},
        {"Bea", u"Bea"_s},
        {"\xEF\xBB\xBF", u"\uFEFF"_s}, // nothing else: Paste is still there to choose
    };
    for (const test::PasteBy by : {test::PasteBy::key, test::PasteBy::menu}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(test::pasteName(by) + (u" "_s + c.name).toStdString());
            auto *data = new QMimeData;
            data->setData(u"text/plain"_s, c.clipboard);
            QGuiApplication::clipboard()->setMimeData(data);
            ProfileSheet shown(profile, [] {});
            shown.show();
            shown.nameField()->clear();
            ASSERT_TRUE(test::paste(shown.nameField(), by));
            EXPECT_EQ(shown.nameField()->text(), c.name);
            shown.saveButton()->click();
            EXPECT_EQ(profile.given(), c.name);
        }
    }
}

TEST_F(ProfileSheetTest, TheNameStopsAtFortyCharactersAsTheUserSeesThem)
{
    sheet().nameField()->clear();
    const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s; // one character, many code units
    QTest::keyClicks(sheet().nameField(), QString(39, u'a'));
    sheet().nameField()->insert(family);
    Q_EMIT sheet().nameField()->textEdited(sheet().nameField()->text());
    EXPECT_EQ(sheet().nameField()->text(), QString(39, u'a') + family) << "the fortieth stays whole";
    QTest::keyClicks(sheet().nameField(), u"b"_s);
    EXPECT_EQ(sheet().nameField()->text(), QString(39, u'a') + family);
}

// The picture is read and decoded on a thread of its own: the paste ends before it has.
TEST_F(ProfileSheetTest, PasteTakesAnImageOrAFileOfOneAndSaysWhenThereIsNone)
{
    QMimeData text;
    text.setText(u"not a picture"_s);
    sheet().pasteImage(&text);
    ASSERT_TRUE(test::waitUntil([&] { return !sheet().isPasting(); }));
    EXPECT_EQ(sheet().problemLabel()->text(), u"There\u2019s no image to paste."_s);
    EXPECT_TRUE(sheet().problemLabel()->isVisibleTo(&sheet()));
    EXPECT_EQ(sheet().image(), std::nullopt);

    const QString path = folder.filePath(u"green.png"_s);
    ASSERT_TRUE(filled(Qt::green, {2000, 2000}).save(path));
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(path)});
    sheet().pasteImage(&file);
    EXPECT_TRUE(sheet().isPasting());
    EXPECT_EQ(sheet().image(), std::nullopt) << "read on a thread of its own";
    ASSERT_TRUE(test::waitUntil([&] { return sheet().image().has_value(); }));
    EXPECT_EQ(sheet().image()->pixelColor(0, 0), QColor(Qt::green));
    EXPECT_FALSE(sheet().isPasting());
    EXPECT_FALSE(sheet().problemLabel()->isVisibleTo(&sheet())) << "a pasted picture clears the sentence";

    QMimeData image;
    image.setImageData(filled(Qt::red));
    sheet().pasteImage(&image);
    ASSERT_TRUE(test::waitUntil([&] { return !sheet().isPasting(); }));
    EXPECT_EQ(sheet().image()->pixelColor(0, 0), QColor(Qt::red));

    QMimeData png;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(filled(Qt::yellow).save(&buffer, "PNG"));
    png.setData(u"image/png"_s, bytes);
    sheet().pasteImage(&png);
    ASSERT_TRUE(test::waitUntil([&] { return !sheet().isPasting(); }));
    EXPECT_EQ(sheet().image()->pixelColor(0, 0), QColor(Qt::yellow));
}

// What the user does while a paste is read wins over it; a sheet that closed takes nothing.
TEST_F(ProfileSheetTest, AChoiceMadeWhileAPasteIsReadStands)
{
    const QString path = folder.filePath(u"green.png"_s);
    ASSERT_TRUE(filled(Qt::green, {2000, 2000}).save(path));
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(path)});

    sheet().pasteImage(&file);
    picked = filled(Qt::blue);
    sheet().pictureButton()->click();
    EXPECT_FALSE(sheet().isPasting());
    const auto readEnded = [] { return ProfileSheet::picturesBeingRead() == 0; };
    ASSERT_TRUE(test::waitUntil(readEnded)); // the read ends meanwhile
    ASSERT_TRUE(sheet().image());
    EXPECT_EQ(sheet().image()->pixelColor(0, 0), QColor(Qt::blue)) << "the choice stands";

    sheet().pasteImage(&file);
    sheet().removePicture();
    ASSERT_TRUE(test::waitUntil(readEnded));
    EXPECT_EQ(sheet().image(), std::nullopt) << "the removal stands";

    sheet().pasteImage(&file);
    made.reset();
    ASSERT_TRUE(test::waitUntil(readEnded));
}

TEST_F(ProfileSheetTest, APastedAddressOfSomethingButARegularFileIsRefusedAtOnce)
{
    // Opened and read as they are, a FIFO blocks its reader for good and /dev/zero reads
    // until memory runs out.
    const QString fifo = folder.filePath(u"pipe"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString named = folder.filePath(u"pipe.png"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(named).constData(), 0600), 0);
    const QString directory = folder.filePath(u"pictures.png"_s);
    ASSERT_TRUE(QDir().mkdir(directory));
    picked = filled(Qt::blue);
    sheet().pictureButton()->click();
    for (const QString &path : {fifo, named, u"/dev/zero"_s, directory}) {
        SCOPED_TRACE(path.toStdString());
        auto *data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(path)});
        QGuiApplication::clipboard()->setMimeData(data);
        sheet().problemLabel()->clear();
        QTest::keyClick(&sheet(), Qt::Key_V, Qt::ControlModifier);
        ASSERT_TRUE(test::waitUntil([&] { return !sheet().isPasting(); }));
        EXPECT_EQ(sheet().problemLabel()->text(), u"There\u2019s no image to paste."_s);
        ASSERT_TRUE(sheet().image());
        EXPECT_EQ(sheet().image()->pixelColor(0, 0), QColor(Qt::blue)) << "the picture stays";
        // The name field asks whether the clipboard's names are a picture's before it pastes text.
        QTest::keyClick(sheet().nameField(), Qt::Key_V, Qt::ControlModifier);
        ASSERT_TRUE(test::waitUntil([&] { return !sheet().isPasting(); }));
        EXPECT_EQ(sheet().image()->pixelColor(0, 0), QColor(Qt::blue));
    }
}

// Ctrl+V in the name field and on the sheet, whatever state the clipboard is in, keeps the
// name and the picture; the sheet says there is no image to paste.
TEST_F(ProfileSheetTest, APasteFromAnAwkwardClipboardKeepsTheNameAndThePicture)
{
    picked = filled(Qt::blue);
    sheet().pictureButton()->click();
    for (const test::AwkwardClipboard &clipboard : test::awkwardClipboards()) {
        SCOPED_TRACE(clipboard.name);
        clipboard.put();
        QTest::keyClick(sheet().nameField(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(sheet().nameField()->text(), u"Ann"_s);
        QTest::keyClick(&sheet(), Qt::Key_V, Qt::ControlModifier);
        // The clipboard's picture is read off the main thread: its answer comes a moment later.
        EXPECT_TRUE(test::waitUntil([this] {
            return sheet().problemLabel()->text() == u"There\u2019s no image to paste."_s;
        })) << sheet().problemLabel()->text().toStdString();
        ASSERT_TRUE(sheet().image());
        EXPECT_EQ(sheet().image()->pixelColor(0, 0), QColor(Qt::blue));
    }
    // Text still pastes as text, a picture as the picture, each read once as the key comes.
    QGuiApplication::clipboard()->setText(u" Lee"_s);
    QTest::keyClick(sheet().nameField(), Qt::Key_End);
    QTest::keyClick(sheet().nameField(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(sheet().nameField()->text(), u"Ann Lee"_s);
    QGuiApplication::clipboard()->setImage(filled(Qt::red));
    QTest::keyClick(sheet().nameField(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(sheet().nameField()->text(), u"Ann Lee"_s);
    EXPECT_TRUE(test::waitUntil([this] { return sheet().image()->pixelColor(0, 0) == QColor(Qt::red); }));
    QGuiApplication::clipboard()->clear();
}

TEST_F(ProfileSheetTest, AFailedSaveStaysOpenWithItsSentence)
{
    // The picture's folder is a file: the picture can't be written.
    QFile blocker(folder.filePath(u"blocked"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Profile stuck(settings, folder.filePath(u"blocked/profile-picture"_s));
    int closed = 0;
    ProfileSheet failing(
        stuck, [&closed] { ++closed; }, nullptr,
        [](QWidget *, std::function<void(QImage)> done) { done(filled(Qt::red)); });
    failing.pictureButton()->click();
    failing.nameField()->setText(u"Cy"_s);
    failing.save();
    EXPECT_EQ(closed, 0);
    EXPECT_FALSE(failing.problemLabel()->text().isEmpty());
    EXPECT_TRUE(failing.image()) << "the edits stay";
    EXPECT_EQ(stuck.given(), u"Ann"_s) << "a failed picture leaves the name unsaved";
}

} // namespace
} // namespace talvo
