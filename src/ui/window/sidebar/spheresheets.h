#pragma once

// The name-and-picture sheet: its title and a Close button until the profile view replaces it.

#include <QWidget>

#include <functional>

namespace talvo {

// A sheet over the window: a title and Close, which runs `close`.
class StandInSheet : public QWidget
{
    Q_OBJECT
public:
    StandInSheet(const QString &title, std::function<void()> close, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<void()> m_close;
};

StandInSheet *makeProfileSheet(std::function<void()> close, QWidget *parent = nullptr);

} // namespace talvo
