#pragma once

// The "+" at the start of the message box: a screenshot, the clipboard, files, tasks, and
// the computer the job runs on. It only asks: the box and the tray act.

#include <QToolButton>

class QMenu;

namespace talvo {

class Tray;

class AttachMenu : public QToolButton
{
    Q_OBJECT
public:
    explicit AttachMenu(Tray &tray, QWidget *parent = nullptr);

    // "Attach tasks" is offered only when the box offers tasks; the run-target submenu only
    // beside a usage gauge, and only when there are computers to choose.
    void setOffersTasks(bool offers) { m_offersTasks = offers; }
    void setOffersPlaces(bool offers) { m_offersPlaces = offers; }

    // Fills the menu from the tray as it is now; done each time it opens.
    void rebuild();
    QMenu *menu() const { return m_menu; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void screenshotRequested();
    void clipboardRequested();
    void filesRequested();
    void attachTasksRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    Tray &m_tray;
    QMenu *m_menu;
    bool m_offersTasks = false;
    bool m_offersPlaces = false;
};

// A menu title shown as written: "&" is not a mnemonic.
QString menuTitle(const QString &text);

} // namespace talvo
