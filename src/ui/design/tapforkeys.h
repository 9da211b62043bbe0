#pragma once

// A press anywhere on a view, its children included, that calls an action while enabled:
// the decision card takes keyboard focus this way. The press still reaches its target.

#include <QObject>

#include <functional>

class QWidget;

namespace talvo {

class TapForKeys : public QObject
{
    Q_OBJECT
public:
    TapForKeys(QWidget *view, std::function<void()> action);

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QObject *object);

    std::function<void()> m_action;
    bool m_enabled = false;
};

} // namespace talvo
