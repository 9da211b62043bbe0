#pragma once

// The window's home page: the character (or the product mark) and, while the runner cannot
// be reached, the sentence that says why: for the runner on this computer the engine's
// line (once the outage has lasted), for another runner the connection's own sentence. The
// message box stands at its foot.

#include "core/feed/feedview.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;

namespace talvo {

class EngineDownLine;
class EngineDownLineView;
class ListeningLine;
class MessageBox;
class Settings;
class TalvoCharacter;
class Tray;
class Voice;

// What the home page's message box works with, handed in by the shell.
struct HomeComposer
{
    Tray *tray = nullptr; // the application's; none: the page keeps one of its own
    Voice *voice = nullptr; // none: the box does not listen itself
    Settings *drafts = nullptr; // where the draft is kept; none keeps none
    // Sends typed text with the tray's attachments, computer and tasks, and empties the tray.
    std::function<void(const QString &text)> send;
    // Opens the accounts page of the settings.
    std::function<void()> openAccounts;
};

class HomeView : public QWidget
{
    Q_OBJECT
public:
    // With a character, its stage stands where the mark would.
    explicit HomeView(FeedView feed, TalvoCharacter *character = nullptr, EngineDownLine *line = nullptr,
                      HomeComposer composer = {}, QWidget *parent = nullptr);
    ~HomeView() override;

    // The sentence shown now; empty unless the runner is offline.
    QString offlineSentence() const;
    MessageBox *box() const { return m_box; }
    // While the talk key listens, its card stands above the box and the box's talk button waits.
    void setTalkKeyListening(bool listening);
    ListeningLine *listeningLine() const { return m_listening; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showConnection();
    void send();

    FeedView m_feed;
    HomeComposer m_composer;
    std::unique_ptr<Tray> m_ownTray;
    MessageBox *m_box;
    ListeningLine *m_listening = nullptr;
    EngineDownLineView *m_line = nullptr;
    QWidget *m_offline;
    QLabel *m_sentence;
};

} // namespace talvo
