#pragma once

// The window's home page: the character (or the product mark) and, while the runner cannot
// be reached, the sentence that says why: for the runner on this computer the engine's
// line (once the outage has lasted), for another runner the connection's own sentence.

#include "core/feed/feedview.h"

#include <QWidget>

class QLabel;

namespace talvo {

class EngineDownLine;
class EngineDownLineView;
class TalvoCharacter;

class HomeView : public QWidget
{
    Q_OBJECT
public:
    // With a character, its stage stands where the mark would.
    explicit HomeView(FeedView feed, TalvoCharacter *character = nullptr, EngineDownLine *line = nullptr,
                      QWidget *parent = nullptr);

    // The sentence shown now; empty unless the runner is offline.
    QString offlineSentence() const;

private:
    void showConnection();

    FeedView m_feed;
    EngineDownLineView *m_line = nullptr;
    QWidget *m_offline;
    QLabel *m_sentence;
};

} // namespace talvo
