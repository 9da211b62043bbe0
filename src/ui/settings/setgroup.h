#pragma once

#include <QString>
#include <QWidget>

#include <QList>
#include <QPair>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace talvo {

// One group of a settings page: an optional title, its rows on one card, an optional
// footer note and an optional problem line, with 28 px below it.
class SetGroup : public QWidget
{
    Q_OBJECT
public:
    explicit SetGroup(std::optional<QString> title, std::optional<QString> footer = std::nullopt,
                      QWidget *parent = nullptr);

    // Adds a row to the card, below a hairline when a shown row comes before it. Rows may
    // be shown and hidden later; their hairlines follow.
    void addRow(QWidget *row);
    void setProblem(std::optional<QString> problem);
    std::optional<QString> problem() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeLines();

    QVBoxLayout *m_rows;
    QLabel *m_problem;
    QList<QPair<QWidget *, QWidget *>> m_lined; // each row with the hairline above it
};

// One row of a group: the label (with its optional explanation) and the control beside it,
// or above it when `controlOnTop`.
class SetRow : public QWidget
{
    Q_OBJECT
public:
    SetRow(const QString &label, QWidget *control, std::optional<QString> about = std::nullopt,
           bool controlOnTop = false, QWidget *parent = nullptr);

    // Changed in place; an empty label or no explanation takes no room.
    void setLabel(const QString &label);
    void setAbout(const std::optional<QString> &about);
    QString label() const;
    std::optional<QString> about() const;

private:
    QLabel *m_label;
    QLabel *m_about;
};

// A value shown as a row's control; `connected` puts a green dot before it.
class SetValue : public QWidget
{
    Q_OBJECT
public:
    SetValue(const QString &text, bool connected, QWidget *parent = nullptr);
    QString text() const;

private:
    QLabel *m_text;
};

} // namespace talvo
