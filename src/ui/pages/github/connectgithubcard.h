#pragma once

// The card that asks the user to connect GitHub: the mark and "Connect GitHub", a sentence,
// and a settings button that does the connecting when the host gives it an action.

#include <QWidget>

#include <functional>

class QPushButton;

namespace talvo {

class ConnectGitHubCard : public QWidget
{
    Q_OBJECT
public:
    // Without `onConnect` there is no button.
    ConnectGitHubCard(const QString &line, std::function<void()> onConnect, QWidget *parent = nullptr);

    // What the work group pages say under the title.
    static QString groupLine();

    QPushButton *button() const { return m_button; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QPushButton *m_button = nullptr;
};

} // namespace talvo
