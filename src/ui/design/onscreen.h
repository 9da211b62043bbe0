#pragma once

// Whether a view is really on screen: shown, and its window not minimised. Animated views
// follow it so that no clock runs for a view nobody can see; a minimised window sends its
// views no hide event, so they hear of it here.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace talvo {

bool isOnScreen(const QWidget *view);

class OnScreenWatch : public QObject
{
public:
    // `changed` runs when the view's window is minimised or restored; call `follow` from the
    // view's show event, since its window may have changed.
    OnScreenWatch(QWidget *view, std::function<void()> changed);

    void follow();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_view;
    QPointer<QWidget> m_window;
    std::function<void()> m_changed;
};

} // namespace talvo
