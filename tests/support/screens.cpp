#include "support/screens.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QWidget>

namespace talvo::test {

QString saveScreen(QWidget *widget, const QString &name)
{
    const QString folder = QStringLiteral(TALVO_BUILD_DIR "/screens");
    QDir().mkpath(folder);
    widget->ensurePolished();
    if (QLayout *layout = widget->layout())
        layout->activate();
    if (!widget->testAttribute(Qt::WA_Resized))
        widget->resize(widget->sizeHint());
    // Shown offscreen, so that show events start what views start when they appear.
    const bool wasVisible = widget->isVisible();
    if (!wasVisible && widget->isWindow())
        widget->show();
    QApplication::processEvents();

    constexpr qreal density = 2;
    QImage image(widget->size() * density, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(density);
    image.fill(widget->palette().color(QPalette::Window));
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QString file = folder + u'/' + name + QStringLiteral(".png");
    image.save(file);
    return file;
}

} // namespace talvo::test
