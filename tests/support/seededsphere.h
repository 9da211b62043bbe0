#pragma once

// A workspace model that shows a state without asking anyone: for list models, views and
// benchmarks that need members, admins or invitations, not a server.
//
//     auto sphere = std::make_shared<test::SeededSphere>();
//     sphere->seedJoined("ann", "acme", "Acme");
//     sphere->seedMembers({...});

#include "core/sphere/spheremodel.h"

namespace talvo::test {

class SeededSphere : public SphereModel
{
public:
    SeededSphere()
        : SphereModel([] { return std::optional<Runner>(); })
    {
    }

    void seedJoined(const QString &owner, const QString &sphere, const std::optional<QString> &name,
                    const QString &state = QStringLiteral("joined"))
    {
        Membership membership;
        membership.state = state;
        membership.owner = owner;
        membership.sphere = sphere;
        membership.url = QStringLiteral("https://sphere.example.com");
        setMembership(membership);
        setName(name);
    }
    void seedAdmin(bool admin, bool current, const QStringList &admins)
    {
        setIsAdmin(admin);
        setCurrent(current);
        setAdmins(admins);
        setDescribed(true); // as a read of the workspace would have said
    }
    using SphereModel::setInvitations;
    using SphereModel::setMembers;
    using SphereModel::setMembership;
    using SphereModel::setName;
    using SphereModel::setOwnFingerprint;
};

} // namespace talvo::test
