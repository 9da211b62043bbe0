#pragma once

// The window's home page: the character (or the product mark) and, while the runner cannot
// be reached, the sentence that says why.

#include <QWidget>

class QLabel;

namespace talvo {

class RunnerFeed;
class TalvoCharacter;

class HomeView : public QWidget
{
    Q_OBJECT
public:
    // With a character, its stage stands where the mark would.
    explicit HomeView(RunnerFeed &feed, TalvoCharacter *character = nullptr, QWidget *parent = nullptr);

    // The sentence shown now; empty unless the runner is offline.
    QString offlineSentence() const;

private:
    void showConnection();

    RunnerFeed &m_feed;
    QWidget *m_offline;
    QLabel *m_sentence;
};

} // namespace talvo
