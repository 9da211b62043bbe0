// The user's profile and the square pictures it and the workspace use.
#include "core/sphere/profile.h"
#include "core/platform/settings.h"
#include "core/runner/runnererror.h"
#include "core/sphere/squarepng.h"

#include "support/testhome.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QUuid>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace talvo {
namespace {

// Red, green and blue bands: the green one is `green` wide and centred.
QImage bands(int width, int height, int green)
{
    // A new QImage has undefined pixels, so the three bands must cover the full width. For 301
    // wide and 200 green, side is 50 and the blue band takes the remaining 51.
    QImage image(width, height, QImage::Format_ARGB32);
    QPainter painter(&image);
    const int side = (width - green) / 2;
    painter.fillRect(0, 0, side, height, Qt::red);
    painter.fillRect(side, 0, green, height, Qt::green);
    painter.fillRect(side + green, 0, width - side - green, height, Qt::blue);
    return image;
}

// Missing or undecodable bytes both become a null image, so callers see a wrong size and need no
// separate check.
QImage decoded(const std::optional<QByteArray> &bytes) { return bytes ? QImage::fromData(*bytes) : QImage(); }

// The bands are vertical, so a wrong cut shows up as a wrong column: each column is looked at, but
// only every fifth row. An image without rows passes, which is why the size is checked beside it.
bool allGreen(const QImage &image)
{
    for (int y = 0; y < image.height(); y += 5) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.green() < 250 || c.red() > 5 || c.blue() > 5)
                return false;
        }
    }
    return true;
}

TEST(SquarePngTest, CutsTheCentredSquareAndScalesIt)
{
    // For 301 x 200 the spare 101 columns halve to 50, rounded down, and the green band spans x 50
    // to 249. A cut from 51 would take in the blue column at 250. The 10 x 10 case shows that
    // small images are scaled up.
    struct Case
    {
        const char *what;
        QImage image;
    } cases[] = {
        {"wider", bands(300, 200, 200)},
        {"odd width: the cut starts at x 50", bands(301, 200, 200)},
        {"small", bands(10, 10, 10)},
    };
    for (const Case &c : cases) {
        const QImage square = decoded(squarePNG(c.image));
        EXPECT_EQ(square.size(), QSize(256, 256)) << c.what;
        EXPECT_TRUE(allGreen(square)) << c.what;
    }
    // The half-transparent fill checks that cutting and scaling a tall image keep its alpha. The
    // tolerances leave room for rounding.
    QImage tall(100, 300, QImage::Format_ARGB32);
    tall.fill(QColor(0, 0, 255, 128));
    const QImage seeThrough = decoded(squarePNG(tall));
    EXPECT_NEAR(seeThrough.pixelColor(128, 128).alpha(), 128, 2);
    EXPECT_NEAR(seeThrough.pixelColor(128, 128).blue(), 255, 3);
    EXPECT_FALSE(squarePNG(QImage()));
}

// Gives each test its own settings file and picture path under fresh UUIDs, so no saved profile
// carries over from one test to another.
class ProfileTest : public testing::Test
{
protected:
    ProfileTest()
        : settings(test::TestHome::path() + u"/profile-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces)
                   + u".conf"_s)
        , file(test::TestHome::path() + u"/picture-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
    }

    Settings settings;
    // Only a path: the picture file does not exist until a Profile saves one there.
    QString file;
};

TEST_F(ProfileTest, StoresATrimmedNameAndFallsBackToTheSystemName)
{
    Profile profile(settings, file);
    profile.save(u"  Ann  "_s, std::nullopt);
    EXPECT_EQ(profile.given(), u"Ann"_s);
    // A second Profile over the same settings reads the name back from storage, not from the first
    // object's memory.
    EXPECT_EQ(Profile(settings, file).given(), u"Ann"_s);
    // Whitespace alone trims to an empty name. given() then reports the empty value while name()
    // falls back to the system's name.
    profile.save(u"  \n "_s, std::nullopt);
    EXPECT_EQ(profile.given(), QString());
    EXPECT_EQ(profile.name(), Profile::systemFullName());
    EXPECT_FALSE(profile.name().isEmpty());
}

TEST_F(ProfileTest, KeepsTheSavedSquareAndLeavesTheFileForTheSameImage)
{
    Profile profile(settings, file);
    QSignalSpy changed(&profile, &Profile::pictureChanged);
    profile.save(u"Ann"_s, bands(300, 200, 200));
    ASSERT_TRUE(profile.picture());
    EXPECT_EQ(profile.picture()->size(), QSize(256, 256));
    struct stat before
    { };
    ASSERT_EQ(stat(QFile::encodeName(file).constData(), &before), 0);

    // Hands the profile its own picture back with a new name. The name is saved, but the picture
    // file must not be written again.
    profile.save(u"Ann B"_s, profile.picture());
    struct stat after
    { };
    ASSERT_EQ(stat(QFile::encodeName(file).constData(), &after), 0);
    // A replacement by rename would change the inode and a rewrite in place the modification time,
    // so the two are compared together.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    // The single signal belongs to the first save. The second changed only the name.
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(Profile(settings, file).picture()->size(), QSize(256, 256));

    // Saving without a picture removes the stored one, file included, so passing nullopt does not
    // mean "leave it as it is".
    profile.save(u"Ann"_s, std::nullopt);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(profile.picture());
}

TEST_F(ProfileTest, ANoisyPictureIsKeptAsJpegAndABadOneChangesNothing)
{
    QImage noise(256, 256, QImage::Format_ARGB32);
    // The fixed seed gives the same noise on each run, and the forced top byte makes each pixel
    // opaque.
    QRandomGenerator random(7);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x)
            noise.setPixel(x, y, random.generate() | 0xff000000);
    }
    // Random colours leave PNG almost nothing to compress: 256 x 256 pixels of three bytes are
    // already 196608 bytes. This confirms that the input is large before the JPEG fallback is
    // checked.
    ASSERT_GT(squarePNG(noise)->size(), 200000);
    const std::optional<QByteArray> data = Profile::pictureData(noise);
    ASSERT_TRUE(data);
    // These two bytes open every JPEG stream.
    EXPECT_TRUE(data->startsWith("\xff\xd8"));
    EXPECT_EQ(QImage::fromData(*data).size(), QSize(256, 256));

    Profile profile(settings, file);
    profile.save(u"Ann"_s, noise);
    EXPECT_EQ(Profile(settings, file).picture()->size(), QSize(256, 256));

    try {
        // A null image makes save throw before it stores anything, so both the old name and the
        // old picture must survive.
        profile.save(u"Bo"_s, QImage());
        ADD_FAILURE() << "no error";
    } catch (const RunnerError &error) {
        EXPECT_EQ(error.message(), u"That image can't be read."_s);
    }
    EXPECT_EQ(profile.given(), u"Ann"_s);
    EXPECT_TRUE(QFile::exists(file));
}

} // namespace
} // namespace talvo
