#pragma once

// Gives a page the keyboard focus each time it is shown, one turn of the event loop after
// the show, once the page is part of the window. Nothing takes the focus back: it leaves
// when the user clicks into a field or another view takes it. Owned by the page.

#include <QObject>

class QWidget;

namespace talvo {

class TakesKeys : public QObject
{
    Q_OBJECT
public:
    // Makes `page` take the focus from a click or its show, never from Tab (it has no ring of
    // its own), and follows its shows.
    explicit TakesKeys(QWidget *page);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_page;
};

} // namespace talvo
