#pragma once

// The connectors page: the search field, the waiting sentence while the runner's stream is
// not live and the load's problems, then the rows in a "Connected" and an "Available" group,
// or a line saying that nothing matches. Each connector keeps its row for as long as it
// shows: a search only hides, shows and moves rows, and a change updates a row in place.
// Removals are confirmed in a window-modal question first.

#include <QHash>
#include <QPointer>
#include <QWidget>

class QLabel;
class QMessageBox;
class QVBoxLayout;

namespace talvo {

class ConnectorRow;
class ConnectorsPage;
class SearchField;
class SetAbout;
class SetCard;
class SetGroup;

class ConnectorsSettingsView : public QWidget
{
    Q_OBJECT
public:
    explicit ConnectorsSettingsView(ConnectorsPage &model, QWidget *parent = nullptr);

    SearchField &search() const { return *m_search; }
    SetGroup &connectedGroup() const { return *m_connected; }
    SetGroup &availableGroup() const { return *m_available; }
    // The row of the connector `id`, while it shows.
    ConnectorRow *row(const QString &id) const;
    QLabel &nothingLine() const { return *m_nothing; }
    SetAbout &waitingLine() const { return *m_waiting; }
    // The load's problems shown in the header.
    QStringList headerProblems() const;
    // The removal question while it is open.
    QMessageBox *question() const { return m_question; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void present();
    void presentProblems();
    // Hands the keys back to the row whose card holds them, once its control is back.
    void giveKeysBack(SetCard &card);
    void ask();

    ConnectorsPage &m_model;
    SearchField *m_search;
    SetAbout *m_waiting;
    QWidget *m_problemsBox;
    QVBoxLayout *m_problems;
    SetGroup *m_connected;
    SetGroup *m_available;
    QLabel *m_nothing;
    QHash<QString, QPointer<ConnectorRow>> m_rows;
    QPointer<QMessageBox> m_question;
};

} // namespace talvo
