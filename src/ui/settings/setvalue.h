#pragma once

#include <QWidget>

class QLabel;

namespace talvo {

// A read-only value as a row's control, selectable; `connected` puts a green dot before it.
class SetValue : public QWidget
{
    Q_OBJECT
public:
    SetValue(const QString &text, bool connected, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    bool isConnected() const;
    void setConnected(bool connected);

private:
    QWidget *m_dot;
    QLabel *m_text;
};

} // namespace talvo
