#pragma once

// The frame every settings page shares: the page's title over the page's view, in a column of
// at most 540 px centred in a scroll area; Tab walks the page from top to bottom. The pane builds its page when it is made (for each
// settings step the window shows) and again when what the page reads is replaced. While the
// window's spotlight names a control, the pane scrolls that control to the middle 0.2 s after
// the spotlight changes, on the fold curve.

#include "core/app/chatstate.h"
#include "core/app/windowtrail.h"
#include "ui/design/paneframe.h"

#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>

#include <functional>

namespace talvo {

class IslandModel;
class Spotlit;

class SettingsPane : public PaneFrame
{
    Q_OBJECT
public:
    static constexpr int headingGap = 16;
    static constexpr int spotlightDelayMs = 200;

    // Builds the page's view; none for a page that shows only its title.
    using Maker = std::function<QWidget *()>;

    // `window` holds the spotlight (gone, there is none); `island`, when given, says when the
    // remote access or the vault a page reads is replaced.
    SettingsPane(SettingsPage page, Maker make, ChatState *window, IslandModel *island = nullptr,
                 QWidget *parent = nullptr);

    SettingsPage page() const { return m_page; }
    // The page's view now; none while the page shows only its title.
    QWidget *pageView() const { return m_view; }
    // The page's view made anew, the old one gone.
    void rebuild();
    // The shown control of the page that the spotlight names; none without one.
    Spotlit *spotlit(SettingsSpotlight spotlight) const;
    const QPropertyAnimation &scrollMotion() const { return m_scroll; }

protected:
    void showEvent(QShowEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void spotlightChanged();
    void scrollToSpotlight();

    SettingsPage m_page;
    Maker m_make;
    QPointer<ChatState> m_window;
    QPointer<QWidget> m_view;
    QTimer m_spotlightDelay;
    QPropertyAnimation m_scroll;
    bool m_shown = false;
};

} // namespace talvo
