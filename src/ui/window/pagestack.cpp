#include "ui/window/pagestack.h"

#include "core/app/islandmodel.h"
#include "core/platform/reducemotion.h"
#include "ui/character/talvocharacter.h"
#include "ui/design/motion.h"
#include "ui/design/palette.h"
#include "ui/window/titlebar.h"

#include <QCoreApplication>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace talvo {

// The pictures of a change, over the live layers until it ends; clicks go through to the
// live page.
class PageStack::Overlay : public QWidget
{
public:
    explicit Overlay(PageStack &stack, QWidget *parent)
        : QWidget(parent)
        , m_stack(stack)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_OpaquePaintEvent);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_stack.paintFrame(painter, m_stack.m_progress);
    }

private:
    PageStack &m_stack;
};

PageStack::PageStack(ChatState &state, FeedView feed, TitleBar *bar, QWidget *home, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_feed(std::move(feed))
    , m_bar(bar)
    , m_home(home)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar);
    m_layers = new QWidget;
    m_stack = new QStackedLayout(m_layers);
    m_stack->setStackingMode(QStackedLayout::StackAll);
    m_stack->addWidget(home);
    column->addWidget(m_layers, 1);
    bar->raise();
    m_overlay = new Overlay(*this, m_layers);

    connect(&m_motion, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toReal();
        m_overlay->update();
    });
    connect(&m_motion, &QVariantAnimation::finished, this, &PageStack::finishMotion);
    connect(&state, &ChatState::trailChanged, this, &PageStack::trailChanged);
    connect(&state, &ChatState::visibleChanged, this, &PageStack::restCharacter);
    connect(&m_feed.store(), &FeedStore::workingChanged, this, &PageStack::moodCharacter);
}

PageStack::~PageStack() { m_motion.stop(); }

void PageStack::setPageMaker(PageMaker make)
{
    m_make = std::move(make);
    remake();
}

void PageStack::setCharacter(TalvoCharacter *character, IslandModel *island)
{
    m_character = character;
    m_island = island;
    if (island) {
        connect(island, &IslandModel::listeningChanged, this, &PageStack::moodCharacter, Qt::UniqueConnection);
        connect(island, &IslandModel::talkChanged, this, &PageStack::moodCharacter, Qt::UniqueConnection);
    }
    restCharacter();
    moodCharacter();
}

QWidget *PageStack::shown() const { return m_page ? m_page.data() : m_home; }

void PageStack::remake()
{
    const std::optional<WindowStep> step = m_state.trail().last();
    m_step.reset();
    showStep(step);
}

void PageStack::trailChanged()
{
    // The character rests once home is hidden: resting changes what it draws, and a frame its
    // engine finishes just before home hides is one no window presents.
    const std::optional<WindowStep> step = m_state.trail().last();
    if (step != m_step)
        showStep(step);
    restCharacter();
}

bool PageStack::animates() const { return isVisible() && !m_layers->size().isEmpty(); }

void PageStack::showStep(const std::optional<WindowStep> &step)
{
    const bool animate = animates();
    const QPointer<QWidget> before = window()->focusWidget();
    if (animate) {
        finishMotion();
        m_from = m_layers->grab();
        m_fromPage = m_page != nullptr;
    }
    tellPage(m_page, "deactivate()");
    m_step = step;
    // The character's page under home presents a frame its engine has drawn only while home
    // shows; one drawn but not yet presented when home hides keeps the engine's frame clock
    // running until home shows again. So home hides before the page is made, which can take a
    // while, not after, and never shows between two pages.
    const bool paging = step && m_make;
    if (paging)
        m_home->hide();
    Page made;
    if (paging)
        made = m_make(*step);
    // The new page is current before the old one leaves: a layout that loses its current page
    // shows another.
    if (made.widget) {
        if (m_stack->indexOf(made.widget) < 0)
            m_stack->addWidget(made.widget);
        m_stack->setCurrentWidget(made.widget);
        made.widget->show();
    }
    const bool turned = made.widget != m_page;
    if (turned)
        dropPage();
    m_page = made.widget;
    m_pageKept = made.kept;
    if (m_page)
        tellPage(m_page, "activate()");
    // Once the page has had its turn to place the keys itself, as its show asks.
    if (turned && m_page)
        QTimer::singleShot(0, m_page, [this, page = m_page, before] { focusPage(page, before); });
    m_home->setVisible(!m_page);
    if (!animate)
        return;

    // The picture of what shows now, laid out as it will stand.
    m_stack->setGeometry(m_layers->rect());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    m_to = m_layers->grab();
    m_toPage = m_page != nullptr;
    m_reduced = ReduceMotion::shared().isOn();
    if (m_reduced) {
        m_motion.setEasingCurve(QEasingCurve::OutCubic);
        m_motion.setDuration(reducedFadeMs);
    } else {
        Motion::change().applyTo(m_motion);
    }
    m_motion.setStartValue(0.0);
    m_motion.setEndValue(1.0);
    m_progress = 0;
    m_overlay->setGeometry(m_layers->rect());
    m_overlay->show();
    m_overlay->raise();
    m_motion.start();
}

void PageStack::focusPage(QWidget *page, QWidget *before)
{
    if (page != m_page || !page->isVisible() || page->focusPolicy() == Qt::NoFocus)
        return;
    const QWidget *focused = window()->focusWidget();
    if (focused && (focused == page || page->isAncestorOf(focused)))
        return;
    // The page changed while the user typed elsewhere (the sidebar's search, a rename).
    if (before && before == focused && before->isVisible() && before->testAttribute(Qt::WA_InputMethodEnabled))
        return;
    page->setFocus(Qt::OtherFocusReason);
}

// A page that works only while its step is the trail's last (a live session) has activate()
// and deactivate(): the trail, not its visibility, says when, since a minimised window hides
// its pages too.
void PageStack::tellPage(QWidget *page, const char *method)
{
    if (page && page->metaObject()->indexOfMethod(method) >= 0)
        QMetaObject::invokeMethod(page, QByteArray(method).chopped(2).constData(), Qt::DirectConnection);
}

void PageStack::dropPage()
{
    QWidget *page = m_page;
    m_page = nullptr;
    if (!page)
        return;
    m_stack->removeWidget(page);
    page->hide();
    // A kept page stays, hidden, until a step shows it again.
    if (!m_pageKept)
        page->deleteLater();
    m_pageKept = false;
}

void PageStack::finishMotion()
{
    if (m_motion.state() == QAbstractAnimation::Running)
        m_motion.stop();
    m_progress = 1;
    m_overlay->hide();
    m_from = QPixmap();
    m_to = QPixmap();
}

void PageStack::paintFrame(QPainter &painter, qreal progress) const
{
    painter.fillRect(QRect(QPoint(), m_layers->size()), Palette::window);
    const bool move = !m_reduced;
    if (!m_from.isNull()) {
        painter.setOpacity(1 - progress);
        painter.drawPixmap(QPointF(0, move && m_fromPage ? sinkBy * progress : 0), m_from);
    }
    if (!m_to.isNull()) {
        painter.setOpacity(progress);
        painter.drawPixmap(QPointF(0, move && m_toPage ? riseBy * (1 - progress) : 0), m_to);
    }
    painter.setOpacity(1);
}

void PageStack::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_overlay->isVisible())
        m_overlay->setGeometry(m_layers->rect());
}

void PageStack::restCharacter()
{
    if (m_character)
        m_character->setPaused(!m_state.trail().isEmpty() || !m_state.visible());
}

void PageStack::moodCharacter()
{
    if (m_character && m_island)
        m_character->setMood(m_island->activity());
}

} // namespace talvo
