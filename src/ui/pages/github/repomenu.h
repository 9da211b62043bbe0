#pragma once

// The repository filter: a chip naming the choice ("Repositories", one repository, "3
// repositories") that opens a popup with a search field over check rows, "All repositories"
// first. Each choice is written at once through the host's binding; the popup stays open.
// Up and Down move, Space or Return toggles, Escape closes and clears the search.

#include <QStringList>
#include <QWidget>

#include <functional>

class QLineEdit;
class QListWidget;

namespace talvo {

class FilterChip;

class RepoMenu : public QWidget
{
    Q_OBJECT
public:
    // `read` and `write` are the stored selection text: the empty text for all.
    RepoMenu(std::function<QString()> read, std::function<void(const QString &)> write, QWidget *parent = nullptr);

    void setNames(const QStringList &names);
    const QStringList &names() const { return m_names; }
    // Shows the stored text again, after it changed elsewhere.
    void refresh();

    // Flips one repository's choice; the empty name chooses all.
    void toggle(const QString &name);

    FilterChip *chip() const { return m_chip; }
    QWidget *popup() const { return m_popup; }
    QLineEdit *search() const { return m_search; }
    QListWidget *rows() const { return m_rows; }
    void open();
    void close();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showRows();
    void chooseRow(int row);

    std::function<QString()> m_read;
    std::function<void(const QString &)> m_write;
    QStringList m_names;
    FilterChip *m_chip;
    QWidget *m_popup;
    QLineEdit *m_search;
    QListWidget *m_rows;
};

} // namespace talvo
