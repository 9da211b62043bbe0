#include "ui/design/appearance.h"

#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/talvomark.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFont>
#include <QMessageBox>
#include <QScrollBar>
#include <QStyleFactory>

namespace talvo {

void applyAppearance()
{
    // Fusion draws its controls from the palette, so they follow the dark colours.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QApplication::setPalette(Palette::applicationPalette());
    QFont font = QApplication::font();
    font.setPixelSize(13);
    QApplication::setFont(font);
    // Every window, alerts and dialogs included, carries the mark, never the desktop's stock icon.
    QApplication::setWindowIcon(talvoIcon());
}

} // namespace talvo

namespace talvo {

// A font set on the box itself wins over the theme's fonts for its classes, and its children
// made later take it too.
void useTypeScale(QMessageBox &box) { box.setFont(fontFor(FontRole::body)); }

QString styleSheetColour(const QColor &colour)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

void useSlimScrollBar(QScrollBar &bar)
{
    // A style sheet on the bars alone: one on the application would slow every widget down.
    static const QString slim =
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; margin: 2px 2px 2px 0; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 24px; }"
                       "QScrollBar::handle:vertical:hover { background: %2; }"
                       "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0 2px 2px 2px; }"
                       "QScrollBar::handle:horizontal { background: %1; border-radius: 4px; min-width: 24px; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
            .arg(styleSheetColour(Palette::white20), styleSheetColour(Palette::white40));
    bar.setStyleSheet(slim);
}

void useSlimScrollBars(QAbstractScrollArea &area)
{
    useSlimScrollBar(*area.verticalScrollBar());
    useSlimScrollBar(*area.horizontalScrollBar());
}

} // namespace talvo
