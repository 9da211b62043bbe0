#pragma once

// Puts an xdg-open stand-in first on PATH for the life of the object: it writes the address
// it was given to a file and ends with the status asked, as xdg-open does on a desktop with a
// browser (0), with no way to open such an address (3) or whose opening failed (4).
//
//     FakeXdgOpen xdgOpen(3);
//     ... open an address ...
//     EXPECT_EQ(xdgOpen.opened(), QStringList{"https://example.com/"});

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>

namespace talvo::test {

class FakeXdgOpen
{
public:
    explicit FakeXdgOpen(int status);
    ~FakeXdgOpen();
    FakeXdgOpen(const FakeXdgOpen &) = delete;
    FakeXdgOpen &operator=(const FakeXdgOpen &) = delete;

    // The addresses it was given, in order.
    QStringList opened() const;

private:
    QTemporaryDir m_folder;
    QByteArray m_oldPath;
};

} // namespace talvo::test
