#pragma once

#include <QLabel>

namespace talvo {

// Inline code as a row's control or in a note: monospaced coral on a faint rounded fill,
// selectable.
class SetCode : public QLabel
{
    Q_OBJECT
public:
    explicit SetCode(const QString &text, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace talvo
