#pragma once

// The memory page: what the runner proposes to remember (Remember, Not this), the search for
// what the user keeps repeating, and what it remembers, grouped by repository, each with
// Delete after asking. Rows are kept by id, so a reload that changes nothing changes no
// widget. A source's link opens only an http or https address with a host.

#include "ui/settings/setcard.h"
#include <QHash>

#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace talvo {

class MemoryModel;
class SetGroup;
class SetRow;
class SpinnerView;
struct RunnerMemory;
struct RunnerMemorySuggestion;

class MemorySettingsView : public QWidget
{
    Q_OBJECT
public:
    explicit MemorySettingsView(MemoryModel &model, QWidget *parent = nullptr);

    SetGroup &suggestionsGroup() const { return *m_suggestions; }
    SetGroup &findGroup() const { return *m_find; }
    QPushButton &findButton() const { return *m_findButton; }
    // The memory groups' titles, in order.
    QStringList groupTitles() const;
    SetGroup *memoryGroup(const QString &title) const;

    // The address a source's link may open: http or https with a host; none otherwise.
    static std::optional<QUrl> openable(const std::optional<QUrl> &link);

    // What the last refresh did to the rows, for the benchmark and the tests.
    SetCard::Changes lastChanges() const { return m_changes; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    SetCard::Changes m_changes;
    void present();
    void presentMemories();
    QWidget *makeSuggestionRow(const RunnerMemorySuggestion &suggestion);
    QWidget *makeMemoryRow(const RunnerMemory &memory);
    void confirmDelete(const QString &id, const QString &title);

    MemoryModel &m_model;
    SetGroup *m_suggestions;
    SetGroup *m_find;
    SetRow *m_findRow;
    SpinnerView *m_spinner;
    QPushButton *m_findButton;
    QVBoxLayout *m_memories;
    SetGroup *m_empty; // the message, or "About you" with "Nothing remembered yet"
    SetRow *m_emptyRow;
    QList<SetGroup *> m_groups;
};

} // namespace talvo
