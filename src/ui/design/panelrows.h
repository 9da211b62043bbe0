#pragma once

// The full-width rows of the side panels, each a painted control that Tab reaches:
// PanelButton (a label on a rounded hover fill, in the colour, font and height it is given),
// PanelRow (a symbol and a title: "New task", "New conversation"), SettingsRow (one settings
// page, marked while shown) and ArchivedRow (the entry to the archive with its count).

#include "core/app/windowtrail.h"
#include "ui/design/controlbutton.h"
#include "ui/design/hoverfade.h"

#include <QColor>
#include <QFont>

#include <functional>

namespace talvo {

class PanelButton : public ControlButton
{
    Q_OBJECT
public:
    PanelButton(QString title, QColor color, QFont font, int height, std::function<void()> action,
                QWidget *parent = nullptr);

    bool isHovering() const { return m_hover.isHovering(); }
    void setTitle(const QString &title);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    // The label, left of `box`'s leading inset; the base paints the title.
    virtual void paintLabel(QPainter &painter, const QRectF &box, const QColor &color);
    HoverFade m_hover{this};

private:
    QColor m_color;
    int m_height;
};

class PanelRow : public PanelButton
{
    Q_OBJECT
public:
    PanelRow(QString symbol, QString title, std::function<void()> action, QWidget *parent = nullptr);

protected:
    void paintLabel(QPainter &painter, const QRectF &box, const QColor &color) override;

private:
    QString m_symbol;
};

class SettingsRow : public PanelButton
{
    Q_OBJECT
public:
    SettingsRow(SettingsPage page, bool on, std::function<void()> action, QWidget *parent = nullptr);

    SettingsPage page() const { return m_page; }
    bool isOn() const { return m_on; }
    void setOn(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SettingsPage m_page;
    bool m_on;
};

class ArchivedRow : public ControlButton
{
    Q_OBJECT
public:
    ArchivedRow(std::function<void()> action, QWidget *parent = nullptr);

    void setCount(qsizetype count);
    void setOn(bool on);
    qsizetype count() const { return m_count; }
    bool isOn() const { return m_on; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void rename();

    qsizetype m_count = 0;
    bool m_on = false;
    HoverFade m_hover{this};
};

// The system font at `pixels`, in `weight`.
QFont sidebarFont(int pixels, QFont::Weight weight = QFont::Normal);

} // namespace talvo
