#pragma once

// The agents step: git, then one card per agent, each made once and re-texted in place as
// the tools, the engine's connection and its accounts change. While the engine is not live
// its notice stands where the introduction goes.

#include "ui/onboarding/pages.h"

#include "core/app/firstlaunchrows.h"

#include <QList>

namespace talvo {

class EngineNotice;
class RowControl;
class SpinnerView;

class AgentsPage : public StepPage
{
    Q_OBJECT
public:
    explicit AgentsPage(FirstLaunchModel &model, QWidget *parent = nullptr);

    SpinnerView *spinner() const { return m_spinner; }
    EngineNotice *notice() const { return m_notice; }
    QLabel *intro() const { return m_intro; }
    SetupCard *gitCard() const { return m_git.card; }
    // The card of "claude", "codex" or "cursor"; none for another id.
    SetupCard *agentCard(const QString &agent) const;
    RowControl *agentControl(const QString &agent) const;
    RowControl *gitControl() const { return m_git.control; }
    // How many times a row's lines or control were re-texted.
    qint64 rowUpdates() const { return m_rowUpdates; }

private:
    struct Row
    {
        QString agent; // empty: the git row
        SetupCard *card = nullptr;
        RowControl *control = nullptr;
        QString detail;
    };

    Row makeRow(const QString &agent, const QString &symbol, const QString &title, QWidget *parent);
    void refresh();
    void retext(Row &row, const QString &detail, SetupControl control);
    void press(const Row &row);

    SpinnerView *m_spinner;
    EngineNotice *m_notice;
    QLabel *m_intro;
    Row m_git;
    QList<Row> m_agents;
    qint64 m_rowUpdates = 0;
};

} // namespace talvo
