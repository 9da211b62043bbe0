#pragma once

// Picking a region of the frozen screens: one picker per screen shows its picture dimmed,
// with the dragged region clear, above every window.

#include "core/composer/screenpick.h"

#include <QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <optional>

namespace talvo {

class Tray;

class RegionPicker : public QWidget
{
    Q_OBJECT
public:
    explicit RegionPicker(ScreenFrame frame, QWidget *parent = nullptr);
    ~RegionPicker() override;

    // The region being dragged, in the picker's coordinates; none before a drag.
    const std::optional<QRectF> &region() const { return m_region; }
    // Takes the keyboard and the mouse, so that Escape and the drag reach it wherever they are.
    void grabInput();
    void releaseInput();
    // Starts a drag at `point`, as a press there does.
    void startAt(QPointF point);

    static QString hint();

Q_SIGNALS:
    // A finished drag: its region, or none for the whole screen.
    void picked(std::optional<QRectF> region);
    void cancelled();
    // A press outside this picker while it holds the mouse: it belongs to another screen.
    void strayPress(QPointF global);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    ScreenFrame m_frame;
    std::optional<QPointF> m_start;
    std::optional<QRectF> m_region;
    bool m_grabbing = false;
};

// One pick over every frozen screen: the first answer wins, a later one is ignored. It
// gives up after a minute, so that a forgotten picker never holds the keyboard.
class RegionPick : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds timeLimit{60};

    explicit RegionPick(QList<ScreenFrame> frames, std::chrono::milliseconds limit = timeLimit,
                        QObject *parent = nullptr);
    ~RegionPick() override;

    // Shows the pickers, the keyboard with the one under the pointer.
    void show();
    void finish(std::optional<ScreenPick> pick);

    const QList<RegionPicker *> &pickers() const { return m_pickers; }
    bool isFinished() const { return m_finished; }
    const std::optional<ScreenPick> &result() const { return m_result; }

Q_SIGNALS:
    void finished();

private:
    QList<ScreenFrame> m_frames;
    QList<RegionPicker *> m_pickers;
    QTimer m_limit;
    bool m_finished = false;
    std::optional<ScreenPick> m_result;
};

// The user's pick on `frames`; a newer pick ends this one with none.
QCoro::Task<std::optional<ScreenPick>> pickRegion(QList<ScreenFrame> frames);

// Hands the tray the region picker and a file chooser whose dialogs belong to `owner`.
void equipTray(Tray &tray, QWidget *owner);

} // namespace talvo
