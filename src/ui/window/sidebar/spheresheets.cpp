/*
 * Builds a small titled sheet whose Close button and Escape key both run one callback handed in by
 * the caller. The sheet never closes itself: the callback decides that, and a close then deletes
 * the widget.
 */
#include "ui/window/sidebar/spheresheets.h"

#include "ui/design/palette.h"
#include "ui/window/sidebar/panelrows.h"
#include <QPushButton>

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace talvo {

namespace {

QLabel *titleLabel(const QString &text)
{
    auto *label = new QLabel(text);
    // Plain text keeps a title that holds markup characters from being rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(sidebarFont(18, QFont::DemiBold));
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, Palette::text);
    label->setPalette(colours);
    label->setAccessibleName(text);
    return label;
}

} // namespace

StandInSheet::StandInSheet(const QString &title, std::function<void()> close, QWidget *parent)
    : QWidget(parent)
    , m_close(std::move(close))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAccessibleName(title);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(16);
    column->addWidget(titleLabel(title));
    auto *button = new QPushButton(tr("Close"));
    connect(button, &QPushButton::clicked, this, [this] {
        if (m_close)
            m_close();
    });
    column->addWidget(button, 0, Qt::AlignRight);
    resize(360, 140);
}

void StandInSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::sheet);
}

void StandInSheet::keyPressEvent(QKeyEvent *event)
{
    // With no callback Escape is left to QWidget like any other key. With one, the event is
    // accepted so that it goes no further up the parents.
    if (event->key() == Qt::Key_Escape && m_close) {
        m_close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

StandInSheet *makeProfileSheet(std::function<void()> close, QWidget *parent)
{
    return new StandInSheet(StandInSheet::tr("Your name and picture"), std::move(close), parent);
}

} // namespace talvo
