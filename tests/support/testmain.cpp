// The shared main of every test program. It moves HOME, the XDG folders and TALVO_HOME
// into a fresh temporary folder before anything reads them, so that no test ever sees
// the developer's real home, then runs GoogleTest inside an offscreen QApplication.
#include "support/testhome.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char *argv[])
{
    talvo::test::TestHome home;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "UTC");
    qputenv("LC_ALL", "C.UTF-8");
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Brindle"));
    QApplication::setApplicationName(QStringLiteral("Talvo"));
    return RUN_ALL_TESTS();
}
