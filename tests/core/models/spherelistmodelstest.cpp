// The workspace's members and open invitations as keyed list models.
#include "core/models/spherememberlistmodel.h"

#include "support/seededsphere.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace talvo {
namespace {

// The values go in by position and must follow the order of the struct's fields. For bo they give
// talvi-bo, bo and bo's Talvo; a card name of that form is the one the model shortens to the
// owner, shown as Bo.
SphereMember member(const QString &owner)
{
    return {u"talvi-"_s + owner, owner, owner + u"'s Talvo"_s, true, {}, std::nullopt, std::nullopt, false};
}

TEST(SphereListModelsTest, AChangedMemberIsOneRowChangeAndTheRowSaysWhatItOffers)
{
    test::SeededSphere sphere;
    sphere.seedJoined(u"ann"_s, u"acme"_s, u"Acme"_s);
    // bo is among the names and cy is not, so bo's row offers removal as admin and cy's offers the
    // opposite. The later call with false first takes these offers away.
    sphere.seedAdmin(true, true, {u"ann"_s, u"bo"_s});
    sphere.setMembers({member(u"bo"_s), member(u"cy"_s), member(u"dee"_s)});
    SphereMemberListModel model(sphere);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model.rowCount(), 3);
    // A plain index, read only while the rows stand still; after the edits below, rows are looked
    // up again by number.
    const QModelIndex bo = model.index(0);
    EXPECT_EQ(bo.data().toString(), u"Bo"_s) << "a card name that is only its owner shows the owner";
    EXPECT_EQ(bo.data(SphereMemberListModel::RoleFaceRole).toString(), u"Admin"_s);
    EXPECT_EQ(bo.data(SphereMemberListModel::RoleItemRole).toString(), u"Remove as admin"_s);
    EXPECT_EQ(model.index(1).data(SphereMemberListModel::RoleItemRole).toString(), u"Make admin"_s);
    EXPECT_TRUE(model.index(1).data(SphereMemberListModel::MakesAdminRole).toBool());
    EXPECT_TRUE(bo.data(SphereMemberListModel::RemovableRole).toBool());
    EXPECT_EQ(bo.data(Qt::AccessibleTextRole).toString(), u"Bo, bo, Admin"_s);

    // The spies start after the first list, so they count only what the edits below cause.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // Starts from the sphere's own list, so bo and dee stay equal and only cy differs.
    QList<SphereMember> next = sphere.members();
    next[1].changedTo = u"k2"_s;
    sphere.setMembers(next);
    ASSERT_EQ(changed.size(), 1);
    // The first argument is the top left index, and row 1 is cy.
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 1);
    EXPECT_TRUE(reset.isEmpty());
    EXPECT_EQ(model.index(1).data(SphereMemberListModel::ChangedKeyRole).toString(), u"k2"_s);
    // Takes only the last part of the spoken text, so the parts before it are not fixed here.
    EXPECT_EQ(model.index(1).data(Qt::AccessibleTextRole).toString().section(u", "_s, -1), u"key changed"_s);

    // Rights that change for every row change every row; nothing else moves.
    sphere.seedAdmin(false, true, {u"ann"_s, u"bo"_s});
    // The members were not set again, so the model must hear of the changed rights by itself.
    EXPECT_FALSE(model.index(0).data(SphereMemberListModel::RemovableRole).toBool());
    // With nothing to offer the role gives an invalid value rather than an empty text.
    EXPECT_FALSE(model.index(0).data(SphereMemberListModel::RoleItemRole).isValid());
    EXPECT_TRUE(inserted.isEmpty() && removed.isEmpty() && reset.isEmpty());

    // The list still carries cy's changed key, so cy and dee are kept as they are. bo leaves and
    // eve joins, one signal each, and eve lands at row 2.
    next.removeAt(0);
    next.append(member(u"eve"_s));
    sphere.setMembers(next);
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(model.index(2).data(SphereMemberListModel::TalviRole).toString(), u"talvi-eve"_s);
}

TEST(SphereListModelsTest, InvitationsAreKeyedByIdAndMarkedSent)
{
    test::SeededSphere sphere;
    // Built before any list exists, so the rows below must come from following the sphere.
    SphereInvitationListModel model(sphere);
    EXPECT_EQ(model.rowCount(), 0) << "no list known yet";
    // The first invitation has an address and the second has none. The second therefore shows a
    // text made from its 50 and has no email value.
    SphereInvitation mailed{u"i1"_s, std::nullopt, u"bo@acme.example"_s, 1, 0, std::nullopt};
    SphereInvitation team{u"i2"_s, std::nullopt, std::nullopt, 50, 3, std::nullopt};
    sphere.setInvitations(QList<SphereInvitation>{mailed, team});
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(0).data().toString(), u"bo@acme.example"_s);
    EXPECT_EQ(model.index(1).data().toString(), u"A link for 50 people"_s);
    EXPECT_FALSE(model.index(1).data(SphereInvitationListModel::EmailRole).isValid());

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Marked by id, and told as a change of that row.
    model.setSent(u"i1"_s, true);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_TRUE(model.index(0).data(SphereInvitationListModel::SentRole).toBool());
    // The same mark again changes nothing, so the count stays at 1.
    model.setSent(u"i1"_s, true);
    EXPECT_EQ(changed.size(), 1);
    // With i1 gone, i2 moves up from row 1 to row 0 under its own id.
    sphere.setInvitations(QList<SphereInvitation>{team});
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.index(0).data(SphereInvitationListModel::IdRole).toString(), u"i2"_s);
}

} // namespace
} // namespace talvo
