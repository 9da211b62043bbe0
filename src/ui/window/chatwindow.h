#pragma once

// The owner of the main window: it makes the window the first time it is shown, on its
// home page, with the character; until the character is ready a new window waits, unseen,
// under the splash card.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace talvo {

class HomeView;
class RunnerFeed;
class TalvoCharacter;

class ChatWindow : public QObject
{
    Q_OBJECT
public:
    using CharacterMaker = std::function<std::unique_ptr<TalvoCharacter>()>;

    static constexpr int fadeInMs = 220;

    explicit ChatWindow(RunnerFeed &feed, QObject *parent = nullptr);
    ~ChatWindow() override;

    // None until the window is first shown.
    QWidget *window() const { return m_window; }
    HomeView *home() const { return m_home; }
    // The splash panel over a new window; none once dismissed.
    QWidget *splash() const { return m_splash; }

    // Made on first use with the query "embed&size=1.23"; tests bring their own.
    TalvoCharacter &character();
    void setCharacterMaker(CharacterMaker maker) { m_makeCharacter = std::move(maker); }

    // Shows the window, making it on first use, and brings it to the front.
    void showWindow();
    // Closes the splash; with `reveal` fades the window in (at once with reduce motion).
    // Without a splash it does nothing.
    void dismissSplash(bool reveal, bool reduceMotion);

private:
    void makeWindow();
    void showSplash();
    void bringForward();

    RunnerFeed &m_feed;
    CharacterMaker m_makeCharacter;
    std::unique_ptr<TalvoCharacter> m_character;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_splash;
    HomeView *m_home = nullptr;
};

} // namespace talvo
