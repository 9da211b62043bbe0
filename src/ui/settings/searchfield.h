#pragma once

// The settings window's one-line search box: a magnifying glass and a frameless text field in
// a rounded outline, 40 px high, that brightens (eased) while the pointer is over the box or
// the field holds the focus, and goes faint again only once both have ended. It only edits
// its text: it neither trims nor submits it.

#include "ui/design/hoverfade.h"

#include <QWidget>

class QLineEdit;

namespace talvo {

class SearchField : public QWidget
{
    Q_OBJECT
public:
    // `prompt` shows while the text is empty and names the field.
    explicit SearchField(const QString &prompt, QWidget *parent = nullptr);

    QString text() const;
    // Silent: emits nothing.
    void setText(const QString &text);
    QLineEdit &edit() const { return *m_edit; }
    // Whether the outline is (or eases towards) its bright colour.
    bool isBright() const { return m_bright.isHovering(); }

Q_SIGNALS:
    // Every keystroke, unchanged.
    void edited(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();

    QLineEdit *m_edit;
    bool m_hovering = false;
    HoverFade m_bright{this};
};

} // namespace talvo
