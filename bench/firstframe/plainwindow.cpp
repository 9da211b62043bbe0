// The yardstick of bench/firstframe.sh: a plain Qt Widgets window, shown as soon as the
// application object exists, that any Qt program on this machine could match.
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Plain"));
    window.resize(340, 360);
    window.show();
    return QApplication::exec();
}
