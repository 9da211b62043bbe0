#pragma once

// What both workspace sheets are made of: the dialog frame with its title row, and the light
// capsule button that creates or sends.

#include "ui/design/animationclock.h"
#include "ui/design/controlbutton.h"

#include <QDialog>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace talvo {

class IconButton;

// A window-modal sheet 480 px wide (unless told otherwise), as tall as its content, on the sheet colour. Escape and
// the close button run `close`.
class WorkspaceSheet : public QDialog
{
    Q_OBJECT
public:
    static constexpr int width = 480;

    WorkspaceSheet(const QString &title, std::function<void()> close, QWidget *parent = nullptr, int wide = width);

    QVBoxLayout *column() const { return m_column; }
    QLabel *titleLabel() const { return m_title; }
    IconButton *closeButton() const { return m_close; }
    // Makes the sheet as tall as its content at its width; call after the content changed.
    void fitHeight();
    // What Return runs outside the fields that take it themselves.
    void setSubmit(std::function<void()> submit) { m_submit = std::move(submit); }

public Q_SLOTS:
    void reject() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    std::function<void()> m_closeAction;
    std::function<void()> m_submit;
    int m_width;
    QVBoxLayout *m_column;
    QLabel *m_title;
    IconButton *m_close;
};

// The light capsule: its words in ink on the text colour, a spinner while busy, a checkmark
// when done, 30 % while disabled (unless done).
class CapsuleButton : public ControlButton
{
    Q_OBJECT
public:
    explicit CapsuleButton(QWidget *parent = nullptr);

    void setBusy(bool busy);
    void setDone(bool done);
    bool isBusy() const { return m_busy; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool m_busy = false;
    bool m_done = false;
    ClockSubscription m_clock;
};

// A label of outside text (names, addresses) in the sheets' fonts.
QLabel *sheetLabel(const QString &text, int pixelSize, int weight, const QColor &colour, QWidget *parent);

} // namespace talvo
