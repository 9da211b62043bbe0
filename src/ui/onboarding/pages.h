#pragma once

// The first-launch window's pages: the greeting, the talk lesson, and the pages that
// show only their title for now (agents, GitHub). Titles, body and footnotes share one look.

#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace talvo {

class FirstLaunchModel;
class ListeningCard;
class SetupCard;
class TalkKey;

namespace PageText {
QLabel *title(const QString &text, QWidget *parent);
QLabel *body(const QString &text, QWidget *parent);
QLabel *footnote(const QString &text, QWidget *parent);
} // namespace PageText

// A column of elements aligned to the leading edge, `gap` apart, with the problem text
// as its last line while there is one.
class StepPage : public QWidget
{
    Q_OBJECT
public:
    StepPage(FirstLaunchModel &model, int gap, QWidget *parent = nullptr);
    QLabel *problemLabel() const { return m_problem; }

protected:
    void add(QWidget *element);

    FirstLaunchModel &m_model;

private:
    void showProblem();

    QVBoxLayout *m_column;
    QLabel *m_problem;
};

class HelloPage : public StepPage
{
    Q_OBJECT
public:
    explicit HelloPage(FirstLaunchModel &model, QWidget *parent = nullptr);
};

class TalkPage : public StepPage
{
    Q_OBJECT
public:
    // No talk key: no key card.
    TalkPage(FirstLaunchModel &model, TalkKey *talkKey, QWidget *parent = nullptr);

    SetupCard *accessibilityCard() const { return m_accessibility; }
    SetupCard *keyCard() const { return m_keyCard; }
    ListeningCard *listeningCard() const { return m_listening; }

private:
    void refresh();

    QPointer<TalkKey> m_talkKey;
    SetupCard *m_accessibility;
    SetupCard *m_keyCard;
    ListeningCard *m_listening;
};

// A step whose page shows its title alone.
class TitlePage : public StepPage
{
    Q_OBJECT
public:
    TitlePage(FirstLaunchModel &model, const QString &title, int gap, QWidget *parent = nullptr);
};

} // namespace talvo
