/*
 * Lays out a task's chip as a row of child widgets and paints the card and the chevron behind and
 * beside them. The constructor and setJob() both end in refresh(), which derives the mark, title,
 * status line and spoken name from m_job. Entering and leaving drive m_hover between 0 and 1, and
 * the fill, border and chevron colours are all blended from it. A small repaint inside the card
 * takes a short path in paintEvent(), since the moving children cause many of them.
 */
#include "ui/design/threadtask.h"

#include "core/records/conversation/chatruns.h"
#include "core/records/jobrules.h"
#include "ui/design/agentmark.h"
#include "ui/design/fadetruncated.h"
#include "ui/design/jobcardlines.h"
#include "ui/design/metrics.h"
#include "ui/design/motion.h"
#include "ui/design/palette.h"
#include "ui/design/roundedfill.h"
#include "ui/design/symbols.h"
#include "ui/design/workmarkview.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace talvo {

namespace {

constexpr QMargins insets{12, 10, 12, 10};
constexpr int agentWidth = 16;
constexpr int chevronWidth = 11;

// Blends each channel in a straight line, alpha included: 0.2 to 0.6 at a `t` of 0.25 gives 0.3.
// `t` is not clamped here.
QColor mix(const QColor &from, const QColor &to, qreal t)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

// Whether all of `region` lies in the card's plain inside, clear of its rounded corners, its
// border and a focus ring: what a frame of the working mark or the progress line asks for.
bool insidePlainFill(const QRegion &region, const QRect &card)
{
    // The same amount comes off the sides and off the corner radius below, so the inner shape
    // keeps its curves parallel to the card's. An empty region counts as inside, and the caller
    // then fills nothing.
    constexpr int edge = int(Metrics::focusRingWidth) + 2;
    const QRectF inside = QRectF(card).adjusted(edge, edge, -edge, -edge);
    return std::all_of(region.begin(), region.end(), [&](const QRect &part) {
        return clearOfCorners(inside, ThreadTask::radius - edge, QRectF(part));
    });
}

// Paints the agent's mark 1 px down, in the faint colour.
class AgentCell : public QWidget
{
public:
    AgentCell(QString agent, QWidget *parent)
        : QWidget(parent)
        , m_agent(std::move(agent))
    {
        // No words are drawn in this font, but the mark's side is measured from it in both
        // sizeHint() and paintEvent(), so the two agree.
        QFont font = fontFor(FontRole::heading);
        setFont(font);
        setFixedWidth(agentWidth);
        // The click belongs to the chip underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setAgent(const QString &agent)
    {
        m_agent = agent;
        update();
    }
    // One pixel more than the mark is high, for the 1 px it is moved down.
    QSize sizeHint() const override { return {agentWidth, int(agentMarkSide(font())) + 1}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const qreal side = agentMarkSide(font());
        paintAgentMark(painter, QRectF((width() - side) / 2, 1, side, side), m_agent, Palette::textTertiary);
    }

private:
    QString m_agent;
};

} // namespace

ThreadTask::ThreadTask(const Job &job, const QString &account, const std::optional<QString> &on,
                       std::function<void()> open, std::function<void()> stop, QWidget *parent)
    : ControlButton(parent)
    , m_job(job)
    , m_account(account)
    , m_on(on)
    , m_open(std::move(open))
    , m_stop(std::move(stop))
    , m_title(new FadeTruncated)
    , m_status(new FadeTruncated)
    , m_lines(new JobCardLines(job))
    , m_badge(new WorkMarkView(WorkMark::queued, 8))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAttribute(Qt::WA_Hover);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(insets);
    row->setSpacing(Metrics::wideGap);
    auto *agent = new AgentCell(job.agent, this);
    row->addWidget(agent, 0, Qt::AlignTop);
    auto *text = new QVBoxLayout;
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(Metrics::hairGap);
    m_title->setFont(fontFor(FontRole::control));
    m_title->setColor(Palette::text);
    m_status->setFont(fontFor(FontRole::caption));
    m_status->setColor(Palette::textTertiary);
    text->addWidget(m_title);
    text->addWidget(m_status);
    // The layout already puts hairGap between its items, so only the difference is added to make
    // tightGap above the outcome lines.
    text->addSpacing(Metrics::tightGap - Metrics::hairGap);
    text->addWidget(m_lines);
    row->addLayout(text, 1);
    auto *badge = new QVBoxLayout;
    badge->setContentsMargins(0, 3, 0, 0);
    badge->addWidget(m_badge);
    badge->addStretch();
    row->addLayout(badge);
    // The width matches the rectangle that paintEvent() measures from the right inset; change both
    // together or the badge runs under the chevron.
    row->addSpacing(chevronWidth); // the chevron is painted
    // Presses on these go through to the chip, so a click on the title opens the task too.
    for (QWidget *child :
         {static_cast<QWidget *>(m_title), static_cast<QWidget *>(m_status), static_cast<QWidget *>(m_badge)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);

    Motion::hover().applyTo(m_hoverMotion);
    // Each step stores the blend and repaints; fill() reads it again at every call.
    connect(&m_hoverMotion, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_hover = value.toReal();
        update();
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_open)
            m_open();
    });
    refresh();
}

void ThreadTask::setJob(const Job &job, const QString &account, const std::optional<QString> &on)
{
    m_job = job;
    m_account = account;
    m_on = on;
    m_lines->setJob(job);
    refresh();
}

QString ThreadTask::word(WorkMark mark)
{
    switch (mark) {
    case WorkMark::newWork:
        return tr("New");
    case WorkMark::needs:
        return tr("Needs you");
    case WorkMark::working:
        return tr("Running");
    case WorkMark::queued:
        return tr("Queued");
    // Shares the return after the switch, which also leaves a word for a value outside the listed
    // ones.
    case WorkMark::done:
        break;
    }
    return tr("Done");
}

QString ThreadTask::statusLine() const { return ChatRuns::statusLine(m_job, m_mark, m_account, m_on); }

void ThreadTask::refresh()
{
    // Comes first: statusLine() and the spoken name below both read m_mark.
    m_mark = workMark(m_job);
    m_title->setText(displayTitle(m_job));
    m_status->setText(statusLine());
    m_badge->setMark(m_mark);
    setText(displayTitle(m_job));
    // A running task titled "Fix login" is spoken as "Open Fix login, Running". Both values go in
    // with one arg() call, so a "%2" inside a title is left as it is.
    setAccessibleName(tr("Open %1, %2").arg(displayTitle(m_job), word(m_mark)));
    spokenNameChanged();
    updateGeometry();
    update();
}

QMenu *ThreadTask::makeMenu()
{
    // The chip is the parent, so a menu that nobody deletes goes with it at the latest.
    auto *menu = new QMenu(this);
    menu->addAction(tr("Open task"), this, [this] {
        if (m_open)
            m_open();
    });
    // Read once, as the menu is made: a finished task gets no "Stop" even when m_stop was given.
    const bool live = m_job.status == Job::Status::queued || m_job.status == Job::Status::running;
    if (m_stop && live)
        menu->addAction(tr("Stop"), this, [this] { m_stop(); });
    return menu;
}

void ThreadTask::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = makeMenu();
    // popup() returns at once, so the menu has to outlive this call and delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // With the menu key the pointer may be anywhere, so the menu opens at the chip's centre.
    const QPoint at = event->reason() == QContextMenuEvent::Keyboard ? mapToGlobal(rect().center())
                                                                     : event->globalPos();
    menu->popup(at);
}

void ThreadTask::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    m_hoverMotion.stop();
    // Starts from the blend on screen: leaving at 0.4 fades from 0.4 to 0 rather than flashing to
    // full first.
    m_hoverMotion.setStartValue(m_hover);
    m_hoverMotion.setEndValue(hovering ? 1.0 : 0.0);
    m_hoverMotion.start();
}

void ThreadTask::enterEvent(QEnterEvent *event)
{
    ControlButton::enterEvent(event);
    setHovering(true);
}

void ThreadTask::leaveEvent(QEvent *event)
{
    ControlButton::leaveEvent(event);
    setHovering(false);
}

// The layout decides the size, margins included, rather than the button's text, which is not
// painted here.
QSize ThreadTask::sizeHint() const { return layout()->totalSizeHint(); }

QSize ThreadTask::minimumSizeHint() const { return layout()->totalMinimumSize(); }

void ThreadTask::setGround(Ground ground)
{
    // The children get a function, not a colour, so that each call blends with the hover of that
    // moment. An empty ground hands them an empty function.
    m_under = std::move(ground);
    Ground inside;
    if (m_under)
        inside = [this] { return over(fill(), m_under()); };
    m_badge->setGround(inside);
    m_lines->setGround(inside);
}

QColor ThreadTask::fill() const { return mix(Palette::white06, Palette::white10, m_hover); }

void ThreadTask::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = this->fill();
    // In a chip 300 px wide this starts at 300 - 12 - 11 = 277 and ends 12 px short of the edge.
    // The 3 px down match the top margin of the badge's column.
    const QRectF chevron(width() - insets.right() - chevronWidth, insets.top() + 3, chevronWidth, chevronWidth);
    // The working mark beside the chevron pulses on every frame and repaints the card under it alone.
    const bool withChevron = event->region().intersects(chevron.toAlignedRect());
    if (!withChevron && insidePlainFill(event->region(), rect())) {
        // There the rounded shape covers every pixel whole: a plain fill draws the same for less.
        for (const QRect &part : event->region())
            painter.fillRect(part, fill);
        return;
    }
    // Half a pixel in, so that the 1 px border covers whole pixels: at a width of 300 its lines
    // run along 0.5 and 299.5, in the first and last columns.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(mix(Palette::white10, Palette::white15, m_hover), 1));
    painter.drawPath(shape);
    // mix() blends alpha too, so on hover the chevron also goes from this 0.6 to the alpha of the
    // secondary colour.
    QColor quiet = Palette::textTertiary;
    quiet.setAlphaF(0.6f);
    if (withChevron)
        paintSymbol(painter, chevron, QStringLiteral("chevron.right"), mix(quiet, Palette::textSecondary, m_hover));
    paintFocusRing(painter, QRectF(rect()), radius);
}

} // namespace talvo
