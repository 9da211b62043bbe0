#pragma once

// The card of one GitHub item on the to-do board: who asks what in which repository, how long
// ago it changed, its board column, and the decision card that starts a job on it, opens it on
// GitHub or puts it off. Its busy flag and problem belong to whoever holds the item's state:
// the card only shows them, so that they outlive the card.

#include "core/records/github/githubwork.h"
#include "core/records/inbox/cardoption.h"

#include <QDateTime>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace talvo {

class AskCard;
class FigureLabel;

class GitHubCard : public QWidget
{
    Q_OBJECT
public:
    GitHubCard(GitHubWork::Item item, QDateTime now, QWidget *parent = nullptr);

    // "Review it" or "Fix it" when it can be started here, then "Open on GitHub" when the
    // link may be opened.
    static QList<CardOption> optionsFor(const GitHubWork::Item &item);
    // The header's title and where its primary part starts: a review request's author comes
    // first, apart.
    static QString titleOf(const GitHubWork::Item &item, qsizetype *primaryFrom = nullptr);

    const GitHubWork::Item &item() const { return m_item; }
    void setItem(const GitHubWork::Item &item);
    bool isBusy() const { return m_busy; }
    void setBusy(bool busy);
    void setProblem(const std::optional<QString> &problem);
    // Moves the elapsed time on.
    void setNow(const QDateTime &now);

    AskCard *decision() const { return m_decision; }
    QLabel *problemLabel() const { return m_problem; }
    QString elapsedText() const;
    QWidget *titleView() const { return m_title; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void chosen(const talvo::CardOption &option);
    void putOff();

protected:
    void paintEvent(QPaintEvent *event) override;
    // The card takes its presses: a click on its words never reaches the page behind.
    void mousePressEvent(QMouseEvent *event) override;

private:
    void showItem();
    void makeDecision();

    GitHubWork::Item m_item;
    QDateTime m_now;
    bool m_busy = false;
    QWidget *m_title;
    FigureLabel *m_elapsed;
    QLabel *m_repo;
    QLabel *m_badge;
    QWidget *m_area;
    QVBoxLayout *m_areaLayout;
    AskCard *m_decision = nullptr;
    QLabel *m_problem;
};

} // namespace talvo
