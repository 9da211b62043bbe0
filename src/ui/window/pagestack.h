#pragma once

// The window's page area: the title bar over two layers, the home page beneath and the page
// of the trail's last step over it. The home layer is never destroyed: under a page it is
// hidden, so that nothing on it takes a click, a key or the character's attention. A page is
// made for its step and kept while the trail's last step stays that step. A change of the
// trail crosses from a picture of what showed to a picture of what shows, then leaves the
// live page; the pictures keep web views out of any opacity effect.
//
// A page that comes in takes the keys unless it gave them to one of its own controls, so that
// a screen reader says where the user is (the page carries its name); a field the user types
// in outside the page keeps them.
//
// The character rests while a page shows or the window is away, and its mood follows what
// the application front says it is doing.

#include "core/app/chatstate.h"
#include "core/feed/feedview.h"

#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedLayout;

namespace talvo {

class IslandModel;
class TalvoCharacter;
class TitleBar;

class PageStack : public QWidget
{
    Q_OBJECT
public:
    static constexpr int reducedFadeMs = 200;
    static constexpr qreal riseBy = 28; // a page coming in rises this far
    static constexpr qreal sinkBy = 12; // a page leaving sinks this far

    // The page of a step: made for it (and dropped when the step goes), or one the maker keeps
    // for later steps (`kept`: only hidden when the step goes).
    struct Page
    {
        QWidget *widget = nullptr;
        bool kept = false;
    };
    using PageMaker = std::function<Page(const WindowStep &step)>;

    PageStack(ChatState &state, FeedView feed, TitleBar *bar, QWidget *home, QWidget *parent = nullptr);
    ~PageStack() override;

    void setPageMaker(PageMaker make);
    // The character that rests under pages, and the front that sets its mood; either may be
    // none.
    void setCharacter(TalvoCharacter *character, IslandModel *island);

    TitleBar *titleBar() const { return m_bar; }
    QWidget *home() const { return m_home; }
    // The live page; none at home.
    QWidget *page() const { return m_page; }
    // The widget a click reaches now: the page, or home.
    QWidget *shown() const;
    // Makes the last step's page again, as when a maker for it arrived.
    void remake();

    // Whether a change is on its way, and its progress (0 … 1).
    bool isMoving() const { return m_motion.state() == QAbstractAnimation::Running; }
    qreal progress() const { return m_progress; }
    const QVariantAnimation &motion() const { return m_motion; }
    // Ends a change at once, as its last frame would.
    void finishMotion();
    // Paints one frame of the change at `progress` into `painter`'s device (the bench's).
    void paintFrame(QPainter &painter, qreal progress) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class Overlay;

    void trailChanged();
    void showStep(const std::optional<WindowStep> &step);
    void dropPage();
    void focusPage(QWidget *page, QWidget *before);
    static void tellPage(QWidget *page, const char *method);
    bool animates() const;
    void restCharacter();
    void moodCharacter();

    ChatState &m_state;
    FeedView m_feed;
    TitleBar *m_bar;
    QWidget *m_home;
    QWidget *m_layers;
    QStackedLayout *m_stack;
    Overlay *m_overlay;
    PageMaker m_make;
    std::optional<WindowStep> m_step;
    QPointer<QWidget> m_page;
    bool m_pageKept = false;
    QPointer<TalvoCharacter> m_character;
    QPointer<IslandModel> m_island;

    QVariantAnimation m_motion;
    qreal m_progress = 1;
    QPixmap m_from;
    QPixmap m_to;
    bool m_fromPage = false;
    bool m_toPage = false;
    bool m_reduced = false;
};

} // namespace talvo
