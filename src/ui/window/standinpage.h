#pragma once

// A page that holds a place in the window until its own page is built: its title and one
// line about what it shows.

#include <QWidget>

class QLabel;

namespace talvo {

class StandInPage : public QWidget
{
    Q_OBJECT
public:
    explicit StandInPage(const QString &title, QWidget *parent = nullptr);

    void setDetail(const QString &detail);
    QString detail() const;
    // A part of the page that is built already, under the line.
    void addBelow(QWidget *part);

private:
    QLabel *m_detail;
};

} // namespace talvo
