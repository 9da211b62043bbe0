#include "ui/design/alertlook.h"

#include "ui/design/appearance.h"
#include "ui/design/talvomark.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontMetricsF>
#include <QLayout>
#include <QMessageBox>

#include <algorithm>
#include <cmath>

namespace talvo {

namespace {

// The title as the window manager gets it: the application's name follows it.
QString fullTitle(const QString &title)
{
    const QString name = QGuiApplication::applicationDisplayName();
    if (title.isEmpty())
        return name;
    return title.endsWith(name) ? title : title + QStringLiteral(" \u2014 ") + name;
}

// Keeps the box as wide as its title bar needs: QMessageBox sizes itself to its words each
// time it is shown or laid out, and its only measure of the title leaves out the frame.
class AlertWidth : public QObject
{
public:
    explicit AlertWidth(QMessageBox &box)
        : QObject(&box)
        , m_box(box)
    {
        box.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &m_box
            && (event->type() == QEvent::Show || event->type() == QEvent::WindowTitleChange
                || event->type() == QEvent::FontChange))
            fit();
        return false;
    }

private:
    void fit()
    {
        // The buttons' row spans the whole box: its least width is the box's.
        auto *buttons = m_box.findChild<QDialogButtonBox *>();
        if (!buttons || !m_box.layout())
            return;
        QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
        titleFont.setBold(true);
        const QMargins margins = m_box.layout()->contentsMargins();
        buttons->setMinimumWidth(alertWidthFor(m_box.windowTitle(), titleFont) - margins.left() - margins.right());
    }

    QMessageBox &m_box;
};

} // namespace

int alertWidthFor(const QString &title, const QFont &font)
{
    const int words = int(std::ceil(QFontMetricsF(font).horizontalAdvance(fullTitle(title))));
    return std::max(alertLeastWidth, words + alertTitleBarRoom);
}

void useAlertLook(QMessageBox &box)
{
    box.setIconPixmap(talvoIcon().pixmap(alertMarkSize, alertMarkSize));
    useTypeScale(box);
    new AlertWidth(box);
}

} // namespace talvo
