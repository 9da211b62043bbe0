/*
 * Holds one settings page's view and brings the control named by the window's spotlight into
 * sight. The view comes from the maker and is replaced whole by rebuild(), at construction and
 * when the island reports a new remote access or vault that this page reads. A spotlight change,
 * or the first show, starts a single-shot timer; when it fires, the control is looked up in the
 * current view and the scroll bar is set or animated to it.
 */
#include "ui/settings/settingspane.h"

#include "core/app/islandmodel.h"
#include "core/platform/reducemotion.h"
#include "core/settings/spotlightscroll.h"
#include "ui/design/fonts.h"
#include "ui/design/heading.h"
#include "ui/design/motion.h"
#include "ui/design/palette.h"
#include "ui/design/plainlabel.h"
#include "ui/design/tabsbyposition.h"
#include "ui/settings/spotlit.h"

#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace talvo {

SettingsPane::SettingsPane(SettingsPage page, Maker make, ChatState *window, IslandModel *island, QWidget *parent)
    : PaneFrame(title(page), headingGap, parent)
    , m_page(page)
    , m_make(std::move(make))
    , m_window(window)
    , m_scroll(verticalScrollBar(), "value")
{
    Motion::change().applyTo(m_scroll);
    m_spotlightDelay.setSingleShot(true);
    m_spotlightDelay.setInterval(spotlightDelayMs);
    connect(&m_spotlightDelay, &QTimer::timeout, this, &SettingsPane::scrollToSpotlight);
    if (window)
        connect(window, &ChatState::spotlightChanged, this, &SettingsPane::spotlightChanged);
    if (island) {
        // A page over remote access or the vault is made again over the new one.
        connect(island, &IslandModel::remoteChanged, this, [this] {
            if (m_page == SettingsPage::remote || m_page == SettingsPage::runner)
                rebuild();
        });
        connect(island, &IslandModel::vaultChanged, this, [this] {
            if (m_page == SettingsPage::vault)
                rebuild();
        });
    }
    rebuild();
}

void SettingsPane::rebuild()
{
    // The old view goes before the new one is made, so the two never stand in the column together;
    // m_view is a QPointer and turns null with it.
    delete m_view;
    m_view = m_make ? m_make() : nullptr;
    if (m_view) {
        column()->addWidget(m_view);
        // Sections are made apart and rows come as the runner answers: Tab follows where they stand.
        keepTabsByPosition(*m_view);
    }
}

bool SettingsPane::focusNextPrevChild(bool next)
{
    // A row made in this turn of the event loop is not ordered yet.
    if (m_view)
        orderTabsByPosition(*m_view);
    return PaneFrame::focusNextPrevChild(next);
}

Spotlit *SettingsPane::spotlit(SettingsSpotlight spotlight) const
{
    if (!m_view)
        return nullptr;
    // Several controls may carry the same spotlight; the first one not hidden within the page
    // wins, even while the pane itself is off screen.
    for (Spotlit *control : m_view->findChildren<Spotlit *>())
        if (control->spotlight() == spotlight && control->isVisibleTo(widget()))
            return control;
    return nullptr;
}

void SettingsPane::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    // Only the first show looks for a spotlight already set, whose change signal may have come
    // before this pane was connected; later shows must not scroll the page again.
    if (m_shown)
        return;
    m_shown = true;
    spotlightChanged();
}

void SettingsPane::spotlightChanged()
{
    // A later value replaces the wait of an earlier one; none ends it.
    m_spotlightDelay.stop();
    if (m_window && m_window->spotlight())
        m_spotlightDelay.start();
}

void SettingsPane::scrollToSpotlight()
{
    // Window, spotlight and view can all change during the wait, so each is looked up afresh here.
    if (!m_window || !m_window->spotlight())
        return;
    Spotlit *control = spotlit(*m_window->spotlight());
    if (!control)
        return;
    QScrollBar *bar = verticalScrollBar();
    const int target = spotlightScrollTarget(control->mapTo(widget(), QPoint(0, 0)).y(), control->height(),
                                             viewport()->height(), bar->maximum());
    m_scroll.stop();
    if (ReduceMotion::shared().isOn() || !isVisible()) {
        bar->setValue(target);
        return;
    }
    m_scroll.setStartValue(bar->value());
    m_scroll.setEndValue(target);
    m_scroll.start();
}

} // namespace talvo
