#pragma once

#include <QByteArray>
#include <QString>

namespace talvo::test {

// A private home for one test process: HOME, the XDG base folders and TALVO_HOME all
// point into one temporary folder, removed when the process ends.
class TestHome
{
public:
    TestHome();
    ~TestHome();
    TestHome(const TestHome &) = delete;
    TestHome &operator=(const TestHome &) = delete;

    static QString path();

private:
    QByteArray m_root;
};

} // namespace talvo::test
