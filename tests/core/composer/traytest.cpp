/*
 * Exercises the attachment tray on real temporary folders, the application's clipboard and
 * hand-made screen frames. The first tests cover the arithmetic of picking a screen area and the
 * wording of titles and notes, with little or no disk work. The fixture tests then send files,
 * clipboard content and screenshots through the tray, and check the item list, the problem it
 * reports and the files left on disk. Attaching is a coroutine, so its results are read only after
 * awaitTask returns. The screenshot tests replace freezing, thawing and picking with functions
 * that count or record their calls.
 */
#include "core/composer/tray.h"
#include "core/composer/screenpick.h"

#include "support/awaittask.h"

#include <QClipboard>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace talvo {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in talvo, the namespace
// around Tray. In talvo::test it would not be found.
void PrintTo(const Tray::Problem &problem, std::ostream *out)
{
    *out << (problem.kind == Tray::Problem::Kind::screenRecording ? "screenRecording" : "other: ")
         << problem.text.toStdString();
}
} // namespace talvo

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;
using Kind = Attachment::Kind;

// Taken once, because file ages are set from it and the same value goes to Tray::clean. The limits
// are then exact however slowly the test runs.
const QDateTime now = QDateTime::currentDateTimeUtc();

// Writes a file and backdates it. A failed ASSERT returns from this helper only; the calling test
// carries on with the failure recorded.
void touch(const QString &path, qint64 secondsAgo, const QByteArray &bytes = "x")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closed before the times are set, since a later flush of buffered bytes would make the file
    // new again.
    file.close();
    const qint64 when = now.toSecsSinceEpoch() - secondsAgo;
    const struct timeval times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::lutimes(QFile::encodeName(path).constData(), times), 0);
}

// Changes times without opening the path. Given a link, lutimes marks the link itself, where touch
// would write through it into the target.
void age(const QString &path, qint64 secondsAgo)
{
    const qint64 when = now.toSecsSinceEpoch() - secondsAgo;
    const struct timeval times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::lutimes(QFile::encodeName(path).constData(), times), 0);
}

// Permission bits of the entry itself, not of a link's target. If lstat fails the zeroed struct
// gives 0, which matches none of the modes expected here.
mode_t modeOf(const QString &path)
{
    struct stat status = {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
}

// A tray over a fresh folder that does not exist yet.
struct TrayFixture : ::testing::Test
{
    // Members are built in this order and destroyed in reverse: folder needs root's path, and the
    // tray is gone before root deletes the directory.
    QTemporaryDir root;
    QString folder = root.path() + u"/Runner/attachments/mac"_s;
    Tray tray{folder, nullptr};
};

TEST(ScreenPickTest, SizesKeepTheLongestSideAtMost1568Exactly)
{
    struct Case
    {
        QSizeF points;
        qreal scale;
        QSize pixels;
    };
    // 1500 × 1000 at scale 2 is 3000 × 2000 pixels, and 1568 × 2000 / 3000 = 1045.33 gives 1045. A
    // picture already within the limit is not enlarged, and a side that would shrink to nothing
    // stays 1, as with 20000 × 1.
    const Case cases[] = {
        {{200, 100}, 2, {400, 200}},    {{1500, 1000}, 2, {1568, 1045}}, // doubles would give 1567 × 1045
        {{1512, 982}, 2, {1568, 1018}}, {{4000, 1000}, 1, {1568, 392}},  {{1000, 800}, 1, {1000, 800}},
        {{1000, 4000}, 1, {392, 1568}}, {{20000, 1}, 1, {1568, 1}},
    };
    for (const Case &one : cases)
        EXPECT_EQ(ScreenPick::outputSize(one.points, one.scale), one.pixels)
            << one.points.width() << "×" << one.points.height();
}

TEST(ScreenPickTest, ADragIsARegionEitherWayAndASmallOneIsTheWholeScreen)
{
    EXPECT_EQ(ScreenPick::dragged({10, 20}, {210, 120}), QRectF(10, 20, 200, 100));
    EXPECT_EQ(ScreenPick::dragged({210, 120}, {10, 20}), QRectF(10, 20, 200, 100));
    // Eight points on both sides is still a region. The next case has one long side and one of 5,
    // so both sides have to be big enough.
    EXPECT_EQ(ScreenPick::dragged({10, 20}, {18, 28}), QRectF(10, 20, 8, 8));
    EXPECT_FALSE(ScreenPick::dragged({10, 20}, {210, 25})) << "200 × 5 is a sliver";
    EXPECT_FALSE(ScreenPick::dragged({10, 20}, {10, 20})) << "a click";
}

TEST(ScreenPickTest, CropsInDevicePixels)
{
    // A screen of 200 × 100 at scale 2: left half red, right half blue.
    QImage picture(400, 200, QImage::Format_RGB32);
    picture.fill(Qt::red);
    for (int y = 0; y < 200; ++y)
        for (int x = 200; x < 400; ++x)
            picture.setPixelColor(x, y, Qt::blue);
    const ScreenFrame frame{QRect(0, 0, 200, 100), 2, picture};

    // Points 100 to 200 across become pixels 200 to 400, just the blue half. The corner checks
    // would show red if the offset were not scaled too.
    const QImage right = ScreenPick{0, QRectF(100, 0, 100, 100)}.crop(frame);
    EXPECT_EQ(right.size(), QSize(200, 200));
    EXPECT_EQ(right.pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(right.pixelColor(199, 199), QColor(Qt::blue));
    EXPECT_EQ((ScreenPick{0, QRectF(90, 10, 20, 10)}.crop(frame).size()), QSize(40, 20));
    EXPECT_EQ((ScreenPick{0, std::nullopt}.crop(frame).size()), QSize(400, 200));
    // Only 50 × 50 points of this region lie on the screen, which is 100 × 100 pixels.
    EXPECT_EQ((ScreenPick{0, QRectF(150, 50, 100, 100)}.crop(frame).size()), QSize(100, 100)) << "cut at the edge";
}

TEST(AttachmentTest, TitlesAndTheNote)
{
    // The UUID and the hyphen after it are dropped, while hyphens in the user's own name stay.
    // Screenshots and clipboard images get a fixed title whatever their file is called.
    EXPECT_EQ((Attachment{Kind::file, u"/a/0B12DE34-1111-2222-3333-444455556666-my-notes.txt"_s}.title()),
              u"my-notes.txt"_s);
    EXPECT_EQ((Attachment{Kind::screenshot, u"/a/screenshot-3fa94c.png"_s}.title()), u"Screenshot"_s);
    EXPECT_EQ((Attachment{Kind::clipboardImage, u"/a/clipboard-3fa94c.png"_s}.title()), u"Clipboard image"_s);

    struct Case
    {
        QList<Kind> kinds;
        std::optional<QString> note;
    };
    // Screenshots are counted, even with something else between them. The other kinds share one
    // phrase that is neither counted nor repeated: two files read the same as one clipboard text.
    const Case cases[] = {
        {{}, std::nullopt},
        {{Kind::screenshot}, u"(The user attached a screenshot.)"_s},
        {{Kind::screenshot, Kind::clipboardImage, Kind::screenshot},
         u"(The user attached 2 screenshots and what they copied.)"_s},
        {{Kind::file, Kind::file}, u"(The user attached what they copied.)"_s},
        {{Kind::clipboardText}, u"(The user attached what they copied.)"_s},
    };
    for (const Case &one : cases) {
        Tray tray(u"/nowhere"_s, nullptr);
        QList<Attachment> items;
        // The running index gives each item its own path, so two of the same kind are not equal.
        for (Kind kind : one.kinds)
            items.append({kind, u"/nowhere/"_s + QString::number(items.size())});
        tray.setItems(items);
        EXPECT_EQ(tray.attachmentNote(), one.note);
        EXPECT_EQ(tray.attachmentPaths().size(), items.size());
    }
}

TEST_F(TrayFixture, PruningRemovesWhatIsOlderThanADayAndNeverFollowsALink)
{
    QTemporaryDir outside;
    const QString kept = outside.path() + u"/kept.txt"_s;
    // Three days old, so pruning that followed a link to it would have reason to delete it.
    touch(kept, 3 * 86400);
    const QString oldLayout = root.path() + u"/attachments"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    // A day is 86400 seconds: this file is one second past it, the next 400 seconds short.
    touch(folder + u"/old.png"_s, 86401);
    touch(folder + u"/new.png"_s, 86000);
    ASSERT_EQ(::symlink(QFile::encodeName(kept).constData(), QFile::encodeName(folder + u"/link"_s).constData()), 0);
    age(folder + u"/link"_s, 2 * 86400);
    // This link was made a moment ago, so its removal below cannot come from its age.
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(), QFile::encodeName(oldLayout).constData()), 0);

    Tray::clean(folder, oldLayout, now);

    EXPECT_FALSE(QFile::exists(folder + u"/old.png"_s));
    EXPECT_TRUE(QFile::exists(folder + u"/new.png"_s));
    EXPECT_FALSE(QFileInfo(folder + u"/link"_s).isSymLink()) << "the old link goes";
    // exists() follows links and is false for a dangling one, so isSymLink() is needed to prove
    // that the link itself is gone.
    EXPECT_FALSE(QFileInfo(oldLayout).exists() || QFileInfo(oldLayout).isSymLink());
    EXPECT_TRUE(QFile::exists(kept)) << "a link's target survives";

    // A folder that is a link is not pruned at all.
    QTemporaryDir elsewhere;
    // Old enough to be pruned, so its survival shows that the linked folder was left alone.
    touch(elsewhere.path() + u"/old.png"_s, 2 * 86400);
    const QString linked = root.path() + u"/linked"_s;
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere.path()).constData(), QFile::encodeName(linked).constData()), 0);
    Tray::clean(linked, root.path() + u"/none"_s, now);
    EXPECT_TRUE(QFile::exists(elsewhere.path() + u"/old.png"_s));
}

TEST_F(TrayFixture, FilesAreCopiedPrivatelyUpToTheFirstThatFails)
{
    QTemporaryDir chosen;
    const QString first = chosen.path() + u"/my-notes.txt"_s;
    const QString fifo = chosen.path() + u"/pipe"_s;
    const QString third = chosen.path() + u"/third.txt"_s;
    touch(first, 0, "notes");
    touch(third, 0, "third");
    // A plain blocking open of a FIFO for reading waits for a writer, and none ever comes here.
    // The tray has to refuse it, not try to read it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    tray.setChooseFiles([=]() -> QCoro::Task<QList<QString>> { co_return QList<QString>{first, fifo, third}; });

    awaitTask(tray.attachFiles());

    ASSERT_EQ(tray.items().size(), 1);
    const Attachment &item = tray.items().first();
    EXPECT_EQ(item.kind, Kind::file);
    EXPECT_EQ(item.title(), u"my-notes.txt"_s);
    EXPECT_EQ(QFileInfo(item.file).path(), folder);
    QFile copy(item.file);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "notes");
    EXPECT_EQ(modeOf(item.file), 0600u);
    EXPECT_EQ(modeOf(folder), 0700u);
    // The message names the file that failed. The one copied before it stays attached.
    EXPECT_EQ(tray.problem(), Tray::Problem::other(u"Talvo couldn't attach the file: pipe isn't a regular file."_s));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1) << "the third was never tried";

    // A later attach that succeeds clears the problem; a very long name is cut to fit.
    const QString fitting = chosen.path() + u"/"_s + QString(120, u'é') + u".txt"_s; // 244 bytes
    // 244 bytes is a legal name for the source but more than the 217 allowed for the copy below,
    // so it must be shortened.
    touch(fitting, 0);
    tray.setChooseFiles([=]() -> QCoro::Task<QList<QString>> { co_return QList<QString>{fitting}; });
    awaitTask(tray.attachFiles());
    ASSERT_EQ(tray.items().size(), 2);
    EXPECT_LE(QFileInfo(tray.items()[1].file).fileName().toUtf8().size(), 255 - 38) << "room for its temporary name";
    // The cut keeps the extension and falls between whole letters. Each é takes two bytes, so a
    // cut at any byte could leave half of one.
    EXPECT_TRUE(tray.items()[1].file.endsWith(u"éé.txt"_s));
    // The streamed text is evaluated only when the check fails, which is just when problem() holds
    // a value to dereference.
    EXPECT_FALSE(tray.problem()) << tray.problem()->text.toStdString();

    // Removing drops the item and deletes its file.
    const Attachment removed = tray.items().first();
    // The attachment was copied out of the list first, so its path is still there to check after
    // the tray drops its entry.
    tray.remove(removed);
    EXPECT_FALSE(tray.items().contains(removed));
    EXPECT_FALSE(QFile::exists(removed.file));
}

TEST_F(TrayFixture, TheClipboardGivesItsTextElseItsImageShrunk)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Text of nothing but whitespace counts as no text, yet real text keeps its outer spaces, as
    // the next step shows.
    clipboard->setText(u" \n\t "_s);
    awaitTask(tray.attachClipboard());
    EXPECT_EQ(tray.problem(), Tray::Problem::other(u"The clipboard has no text or image to attach."_s));
    EXPECT_TRUE(tray.items().isEmpty());

    clipboard->setText(u"  keep my spaces \n"_s);
    awaitTask(tray.attachClipboard());
    ASSERT_EQ(tray.items().size(), 1);
    EXPECT_EQ(tray.items()[0].kind, Kind::clipboardText);
    EXPECT_TRUE(QFileInfo(tray.items()[0].file).fileName().startsWith(u"clipboard-"_s));
    EXPECT_TRUE(tray.items()[0].file.endsWith(u".txt"_s));
    QFile text(tray.items()[0].file);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    EXPECT_EQ(text.readAll(), "  keep my spaces \n");
    EXPECT_FALSE(tray.problem());

    QImage wide(4000, 1000, QImage::Format_RGB32);
    wide.fill(Qt::green);
    // Setting an image replaces the text on the clipboard, so the tray gets as far as the image.
    // 4000 × 1000 shrinks by 1568 / 4000 to 1568 × 392.
    clipboard->setImage(wide);
    awaitTask(tray.attachClipboard());
    ASSERT_EQ(tray.items().size(), 2);
    EXPECT_EQ(tray.items()[1].kind, Kind::clipboardImage);
    EXPECT_EQ(QImageReader(tray.items()[1].file).size(), QSize(1568, 392));
    EXPECT_EQ(modeOf(tray.items()[1].file), 0600u);
    // The clipboard belongs to the whole application and would carry the image into later tests.
    clipboard->clear();
}

// Screens frozen by hand and a pick the test answers.
struct ScreensFixture : TrayFixture
{
    ScreensFixture()
    {
        QImage picture(400, 200, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        frames = {{QRect(0, 0, 200, 100), 2, picture}};
        tray.setScreens({
            // A copy, said so: g++ 12 moves a member named in co_return.
            [this]() -> QCoro::Task<QList<ScreenFrame>> { co_return QList<ScreenFrame>(frames); },
            [this] { ++thaws; },
            [this](QList<ScreenFrame> shown) -> QCoro::Task<std::optional<ScreenPick>> {
                seen = shown.size();
                // The pause keeps a capture open long enough for a second call to overlap it. The
                // pick is read after it, and an empty one stands for a cancel.
                co_await QCoro::sleepFor(std::chrono::milliseconds(20));
                co_return std::optional<ScreenPick>(pick);
            },
        });
    }
    QList<ScreenFrame> frames;
    std::optional<ScreenPick> pick;
    // Stays -1 until a pick is offered, so "never asked" differs from "asked with no frames",
    // which would give 0.
    qsizetype seen = -1;
    int thaws = 0;
};

TEST_F(ScreensFixture, APickIsSavedAsAScreenshotOneAtATime)
{
    pick = ScreenPick{0, QRectF(10, 10, 50, 25)};
    // A QCoro task starts running when called and returns at its first suspension, so capturing()
    // is already true on the next line.
    QCoro::Task<> capture = tray.attachScreenshot();
    EXPECT_TRUE(tray.capturing());
    awaitTask(tray.attachScreenshot()); // while one runs: nothing
    awaitTask(std::move(capture));

    EXPECT_FALSE(tray.capturing());
    // The refused second call must not thaw, or the windows would come back under the first one's
    // pick.
    EXPECT_EQ(thaws, 1);
    ASSERT_EQ(tray.items().size(), 1);
    EXPECT_EQ(tray.items()[0].kind, Kind::screenshot);
    EXPECT_TRUE(QFileInfo(tray.items()[0].file).fileName().startsWith(u"screenshot-"_s));
    EXPECT_EQ(QImageReader(tray.items()[0].file).size(), QSize(100, 50));
    EXPECT_EQ(tray.attachmentNote(), u"(The user attached a screenshot.)"_s);
}

TEST_F(ScreensFixture, ACancelledPickOrAnUnseenScreenAttachesNothing)
{
    tray.setProblem(Tray::Problem::other(u"earlier"_s));
    // The fixture's pick is still empty here, so this is the cancel.
    awaitTask(tray.attachScreenshot());
    EXPECT_TRUE(tray.items().isEmpty());
    EXPECT_EQ(tray.problem(), Tray::Problem::other(u"earlier"_s)) << "a cancel keeps the problem";
    EXPECT_EQ(thaws, 1);

    // The fixture has one frame, index 0, so index 3 stands for a screen that went away.
    pick = ScreenPick{3, std::nullopt};
    awaitTask(tray.attachScreenshot());
    EXPECT_EQ(tray.problem(),
              Tray::Problem::other(u"Talvo couldn't capture the screen: that screen isn't there any more."_s));

    frames.clear(); // the session shows no screen
    pick = ScreenPick{0, std::nullopt};
    awaitTask(tray.attachScreenshot());
    EXPECT_EQ(tray.problem(), Tray::Problem::screenRecording());
    // The 1 is left from the two earlier calls; a pick offered with the empty list would have set
    // it to 0.
    EXPECT_EQ(seen, 1) << "no pick is offered without frames";
    EXPECT_EQ(thaws, 3) << "the windows come back on every path";
    EXPECT_FALSE(tray.capturing());
    EXPECT_TRUE(tray.items().isEmpty());
}

} // namespace
} // namespace talvo::test
