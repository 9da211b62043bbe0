#include "ui/settings/settingspane.h"

#include "core/app/islandmodel.h"
#include "core/platform/reducemotion.h"
#include "core/settings/spotlightscroll.h"
#include "ui/design/fonts.h"
#include "ui/design/heading.h"
#include "ui/design/motion.h"
#include "ui/design/palette.h"
#include "ui/design/plainlabel.h"
#include "ui/settings/spotlit.h"

#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace talvo {

SettingsPane::SettingsPane(SettingsPage page, Maker make, ChatState *window, IslandModel *island, QWidget *parent)
    : QScrollArea(parent)
    , m_page(page)
    , m_make(std::move(make))
    , m_window(window)
    , m_scroll(verticalScrollBar(), "value")
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);

    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    m_outer = new QVBoxLayout(content);
    m_outer->setContentsMargins(insets);
    m_outer->setSpacing(0);
    // At most the column's width, centred by the margins beside it; its own children keep to
    // its leading edge.
    auto *column = new QWidget(content);
    column->setMaximumWidth(columnWidth);
    content->installEventFilter(this);
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_heading = makePlainLabel(title(page), systemFont(headingSize, QFont::DemiBold), Palette::text, column);
    m_heading->setContentsMargins(0, 0, 0, headingGap);
    markAsHeading(m_heading);
    m_column->addWidget(m_heading);
    m_outer->addWidget(column);
    m_outer->addStretch(1);
    setWidget(content);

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
    delete m_view;
    m_view = m_make ? m_make() : nullptr;
    if (m_view) {
        m_column->addWidget(m_view);
    }
}

Spotlit *SettingsPane::spotlit(SettingsSpotlight spotlight) const
{
    if (!m_view)
        return nullptr;
    for (Spotlit *control : m_view->findChildren<Spotlit *>())
        if (control->spotlight() == spotlight && control->isVisibleTo(widget()))
            return control;
    return nullptr;
}

bool SettingsPane::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == widget() && event->type() == QEvent::Resize) {
        const int width = widget()->width();
        const int left = std::max(insets.left(), (width - columnWidth) / 2);
        const int right = std::max(insets.right(), width - left - columnWidth);
        if (m_outer->contentsMargins().left() != left || m_outer->contentsMargins().right() != right)
            m_outer->setContentsMargins(left, insets.top(), right, insets.bottom());
    }
    return QScrollArea::eventFilter(watched, event);
}

void SettingsPane::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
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
