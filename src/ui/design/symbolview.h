#pragma once

// One symbol in one colour, at a fixed square size: the mark before a status line.

#include <QColor>
#include <QString>
#include <QWidget>

namespace talvo {

class SymbolView : public QWidget
{
    Q_OBJECT
public:
    SymbolView(QString name, QColor colour, int size, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    QColor m_colour;
};

} // namespace talvo
