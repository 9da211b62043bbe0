#pragma once

// The window's home page: the product mark and, while the runner cannot be reached, the
// sentence that says why.

#include <QWidget>

class QLabel;

namespace talvo {

class RunnerFeed;

class HomeView : public QWidget
{
    Q_OBJECT
public:
    explicit HomeView(RunnerFeed &feed, QWidget *parent = nullptr);

    // The sentence shown now; empty unless the runner is offline.
    QString offlineSentence() const;

private:
    void showConnection();

    RunnerFeed &m_feed;
    QWidget *m_offline;
    QLabel *m_sentence;
};

} // namespace talvo
