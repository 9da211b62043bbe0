#pragma once

// The chips above the message box's text: the chosen computer, each attached file and each
// attached task, every one with its own remove button. It follows the tray.

#include "core/composer/boxrules.h"
#include "core/records/job.h"

#include "ui/design/controlbutton.h"

#include <QWidget>

#include <QSet>

#include <functional>

namespace talvo {

class Tray;
struct Attachment;

// The round "x" of a chip: a circle takes the click, Tab reaches it.
class ChipRemove : public ControlButton
{
    Q_OBJECT
public:
    static constexpr int side = 18;

    explicit ChipRemove(const QString &label, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {side, side}; }

protected:
    bool hitButton(const QPoint &pos) const override;
    void paintEvent(QPaintEvent *event) override;
};

class Chip : public QWidget
{
    Q_OBJECT
public:
    static constexpr int height = 24;
    static constexpr int widest = 240;

    // `limited` chips are at most 240 px wide, their title faded out where cut.
    Chip(const QString &symbol, const QString &title, const QString &removeLabel, bool limited,
         QWidget *parent = nullptr);

    QString title() const { return m_title; }
    ChipRemove *removeButton() const { return m_remove; }

Q_SIGNALS:
    void removeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    QString m_title;
    ChipRemove *m_remove;
};

class ChipRow : public QWidget
{
    Q_OBJECT
public:
    explicit ChipRow(Tray &tray, QWidget *parent = nullptr);

    // The jobs the box offers among the given ids, for the titles of attached tasks, asked
    // only while tasks are attached; none shows no task chips.
    using TaskSource = std::function<QList<Job>(const QSet<QString> &ids)>;
    void setTaskSource(TaskSource tasks);
    // Whether there is a chip to show.
    bool hasChips() const { return !m_chips.isEmpty(); }
    const QList<Chip *> &chips() const { return m_chips; }
    // A chip's title: the kind of a capture, a file's own name.
    static QString attachmentTitle(const Attachment &item);

Q_SIGNALS:
    // The chips changed, and with them perhaps the row's height.
    void chipsChanged();

private:
    // What a chip shows and what its remove button takes away.
    struct Shown
    {
        enum class Kind { place, file, task };
        Kind kind;
        QString key; // the file's path, the task's id
        QString title;
        QString symbol;
        bool operator==(const Shown &) const = default;
    };
    void rebuild();

    Tray &m_tray;
    TaskSource m_tasks;
    QList<Shown> m_shown;
    QList<Chip *> m_chips;
};

} // namespace talvo
