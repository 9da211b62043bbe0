#pragma once

// The questions of the workspace settings page: claiming a server, comparing a changed key,
// leaving and deleting the workspace. Each is window-modal over the page, opened with open(),
// its words plain text, and deletes itself once closed; `done` runs once, whichever way it
// closed, so the page's flag is always cleared.

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;

namespace talvo {

// "Claim" or Cancel: done(true) only for "Claim".
QMessageBox *openClaimAlert(QWidget *parent, const QString &title, const QString &text, std::function<void(bool)> done);
// "It matches" or Cancel: done(true) only for "It matches".
QMessageBox *openCompareDialog(QWidget *parent, const QString &title, const QString &text,
                               std::function<void(bool)> done);
// A destructive `confirm` ("Leave", "Remove") that never answers Return, or Cancel.
QMessageBox *openLeaveDialog(QWidget *parent, const QString &title, const QString &text, const QString &confirm,
                             std::function<void(bool)> done);

// The delete alert: the name typed into its field confirms. done() gets the typed text for
// "Delete Talvosphere", none for any other way of closing.
class SphereDeleteDialog : public QDialog
{
    Q_OBJECT
public:
    SphereDeleteDialog(const QString &title, const QString &text, const QString &placeholder,
                       std::function<void(std::optional<QString>)> done, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *titleLabel() const { return m_title; }

    static SphereDeleteDialog *openOver(QWidget *parent, const QString &title, const QString &text,
                                        const QString &placeholder, std::function<void(std::optional<QString>)> done);

private:
    QLabel *m_title;
    QLineEdit *m_field;
    QPushButton *m_delete;
    QPushButton *m_cancel;
    std::optional<QString> m_typed;
};

} // namespace talvo
