#pragma once

// The workspace panel, the create-workspace sheet and the name-and-picture sheet, each with its
// title and a Close button until the workspace views replace them.

#include <QWidget>

#include <functional>

namespace talvo {

class SpherePanel : public QWidget
{
    Q_OBJECT
public:
    explicit SpherePanel(QWidget *parent = nullptr);
};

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

// "Create a Talvosphere": `done` would take the new workspace's name.
StandInSheet *makeCreateSphereSheet(std::function<void(QString name)> done, std::function<void()> close,
                                    QWidget *parent = nullptr);
StandInSheet *makeProfileSheet(std::function<void()> close, QWidget *parent = nullptr);

} // namespace talvo
