/*
 * Loads and revokes paired devices through a pairing page and checks the rows, roles and signals
 * of the model over it. A fake runner answers by method and path; the page asks it and updates its
 * devices, and the model tells that as row signals. An answer must be set before the call that
 * needs it, and a page task is awaited before its result is read, save for one revocation left
 * running to see its row in between.
 */
#include "core/models/paireddevicelistmodel.h"
#include "core/platform/settings.h"
#include "core/remote/pairing/pairingpage.h"
#include "support/awaittask.h"
#include "support/fakerunner.h"

#include <QAbstractItemModelTester>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::awaitTask;
using test::FakeAnswer;

// The texts go in unescaped, so an id or name with a quote would break the JSON. The dates are
// fixed, and the expiry is the one a test reads back.
QByteArray deviceJson(const char *id, const char *name)
{
    return R"({"id": ")" + QByteArray(id) + R"(", "name": ")" + name
        + R"(", "created": "2026-01-01T00:00:00Z", "expiresAt": "2026-02-01T09:30:00Z"})";
}

// A pairing page over the loopback runner, with the model over it.
class PairedDeviceListModelTest : public testing::Test
{
protected:
    PairedDeviceListModelTest()
    {
        QObject::connect(&model, &QAbstractItemModel::modelReset, [] { ADD_FAILURE() << "reset"; });
    }

    // Sets what the next load gets; calling it again replaces the list.
    void serveDevices(std::initializer_list<QByteArray> devices)
    {
        QByteArray body = "[";
        // The body starts as an opening bracket, so a size above 1 means a device is already in it
        // and a comma is due. No devices give an empty array.
        for (const QByteArray &device : devices)
            body += (body.size() > 1 ? "," : "") + device;
        fake.on("GET", "/v1/pairing/devices", FakeAnswer::json(200, body + ']'));
    }

    // Later members use earlier ones: the page takes the folder, the settings and the fake, and
    // the model takes the page. Keep this order, which also destroys the model before its page.
    QTemporaryDir folder;
    Settings settings{folder.filePath(u"settings.conf"_s)};
    test::FakeRunner fake;
    PairingPage page{PairingFeed{[this] { return std::optional<Runner>(fake.runner()); }, [] { return true; },
                                 [this](QString) { return fake.runner(); }, nullptr},
                     nullptr, settings, PairingPage::Places{folder.filePath(u"config.json"_s), {}}};
    PairedDeviceListModel model{page};
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(PairedDeviceListModelTest, RowsFollowTheListByIdAndTellTheirRoles)
{
    EXPECT_EQ(model.rowCount(), 0);
    serveDevices({deviceJson("a", "Phone"), deviceJson("b", "Pad")});
    awaitTask(page.loadDevices());
    ASSERT_EQ(model.rowCount(), 2);
    const QModelIndex first = model.index(0);
    EXPECT_EQ(first.data(PairedDeviceListModel::NameRole), u"Phone"_s);
    EXPECT_EQ(first.data(PairedDeviceListModel::IdRole), u"a"_s);
    EXPECT_EQ(first.data(PairedDeviceListModel::RevokingRole), false);
    // The expected text is built with the machine's own locale and time zone, so the check holds
    // wherever it runs; a fixed text would not.
    const QDateTime expiry = QDateTime::fromString(u"2026-02-01T09:30:00Z"_s, Qt::ISODate);
    const QString expiryText = u"Expires "_s + QLocale::system().toString(expiry.toLocalTime(), QLocale::ShortFormat);
    EXPECT_EQ(first.data(PairedDeviceListModel::ExpiryTextRole), expiryText);
    EXPECT_EQ(first.data(Qt::AccessibleTextRole), u"Phone, "_s + expiryText);

    // A new list is told as the rows it changed: one inserted, one removed, the kept one stays.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    serveDevices({deviceJson("b", "Pad"), deviceJson("c", "Watch")});
    awaitTask(page.loadDevices());
    // Device a leaves row 0, b is kept and slides up from row 1, and c goes in after it: one
    // signal each way.
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(inserted.size(), 1);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(0).data(PairedDeviceListModel::IdRole), u"b"_s);
    EXPECT_EQ(model.index(1).data(PairedDeviceListModel::IdRole), u"c"_s);
}

// One revocation per device at a time: the row says so until the answer, and a second
// press while it runs sends nothing.
TEST_F(PairedDeviceListModelTest, ARevokingRowWaitsForItsAnswerThenLeavesInPlace)
{
    serveDevices({deviceJson("a", "Phone"), deviceJson("b", "Pad")});
    awaitTask(page.loadDevices());
    // The delay keeps the request open long enough to look at the row and press again.
    fake.on("DELETE", "/v1/pairing/devices/a", FakeAnswer(204).delay(300ms));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

    // Runs until it waits for the answer, then returns here with the row marked. The task is kept
    // so it can be awaited after the second press.
    QCoro::Task<> first = page.revoke(page.devices().at(0));
    EXPECT_EQ(model.index(0).data(PairedDeviceListModel::RevokingRole), true);
    EXPECT_EQ(model.index(1).data(PairedDeviceListModel::RevokingRole), false);
    // One signal, for the row of a alone.
    EXPECT_EQ(changed.size(), 1);
    awaitTask(page.revoke(page.devices().at(0)));
    awaitTask(std::move(first));

    // Counted from the requests the fake recorded, because the rows would look the same if a
    // second one had been sent.
    qsizetype deletes = 0;
    for (const test::RecordedRequest &request : fake.requests())
        deletes += request.method == "DELETE";
    EXPECT_EQ(deletes, 1);
    ASSERT_EQ(removed.size(), 1);
    // The arguments are parent, first and last; index 1 is the first removed row, where a stood.
    EXPECT_EQ(removed.at(0).at(1).toInt(), 0);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.index(0).data(PairedDeviceListModel::IdRole), u"b"_s);
    EXPECT_EQ(page.problem(), std::nullopt);

    // A refused revocation leaves the row, ready to be revoked again.
    fake.on("DELETE", "/v1/pairing/devices/b", FakeAnswer::json(200, "{}"));
    // b is now the first device. A 200 with a body counts as a refusal, where the 204 above
    // counted as done.
    awaitTask(page.revoke(page.devices().at(0)));
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.index(0).data(PairedDeviceListModel::RevokingRole), false);
    EXPECT_EQ(page.problem(), u"The runner refused to revoke that device."_s);
}

} // namespace
} // namespace talvo
