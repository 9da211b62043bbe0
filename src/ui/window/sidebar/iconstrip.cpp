/*
 * Builds the narrow column of buttons at the sidebar's edge and keeps it in step with the
 * application. Clicks write to the shared ChatState or open a sheet, while signals from the state,
 * feed and profile lead back to refresh(), which works out the on states, dots, names and
 * visibility again from the current models. The workspace name takes a longer way: readSphere()
 * starts a read, SphereStanding announces the result, and followSphere() stores it in m_sphere
 * before refreshing. One sheet at a time is held in m_sheet. The computer's name is shared by all
 * strips in the process.
 */
#include "ui/window/sidebar/iconstrip.h"

#include "core/app/chatstate.h"
#include "core/app/islandmodel.h"
#include "core/feed/conversationlist.h"
#include "core/feed/conversationmodel.h"
#include "core/platform/detachedtask.h"
#include "core/platform/logger.h"
#include "core/remote/computername.h"
#include "core/sphere/profile.h"
#include "core/sphere/sheetmodels.h"
#include "core/sphere/spherelogo.h"
#include "core/sphere/spheremodel.h"
#include "core/sphere/spherestanding.h"
#include "ui/design/palette.h"
#include "ui/design/personpicture.h"
#include "ui/design/symbols.h"
#include "ui/design/windowdragarea.h"
#include "ui/pages/workspace/createspheresheet.h"
#include "ui/pages/workspace/profilesheet.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace talvo {

namespace {

constexpr qreal radius = 8;
// QImageReader refuses an image whose decoded size would pass this many megabytes. Such a logo
// reads as null, and the tile falls back to initials.
constexpr int logoAllocationMB = 16;

// One slot for the process, made on first use. It stays unset until a name has been stored.
std::optional<QString> &computerNameRead()
{
    static std::optional<QString> name;
    return name;
}

QCoro::Task<> readComputerName()
{
    // The slot is written only after the wait ends. If the read throws, the assignment is not
    // reached and computerLine() keeps its fallback.
    auto reading = computerName();
    computerNameRead() = co_await reading;
}

} // namespace

RailButton::RailButton(QString symbol, QString label, std::function<void()> action, QWidget *parent)
    : ControlButton(parent)
    , m_symbol(std::move(symbol))
{
    // The 32 px square takes the upper part; the 4 px below it make room for the dot.
    setFixedSize(32, 36);
    setLabel(label);
    // An empty std::function would throw when called, so it is not connected. AccountButton passes
    // none, and the strip connects its click to the menu.
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void RailButton::setLabel(const QString &label)
{
    setToolTip(label.toHtmlEscaped());
    // None of the paintEvent() overrides here draws text(); it is kept for assistive tools.
    setText(label);
    spokenNameChanged();
}

void RailButton::setOn(bool on)
{
    if (m_on == on)
        return;
    m_on = on;
    // Must come before setChecked(), which a button that is not checkable ignores. A button that
    // was never turned on stays a plain one.
    setCheckable(true);
    setChecked(on); // read as selected
    update();
}

void RailButton::setDot(std::optional<QColor> dot)
{
    if (m_dot == dot)
        return;
    m_dot = dot;
    update();
}

void RailButton::enterEvent(QEnterEvent *event)
{
    ControlButton::enterEvent(event);
    m_hover.setHovering(true);
}

void RailButton::leaveEvent(QEvent *event)
{
    ControlButton::leaveEvent(event);
    m_hover.setHovering(false);
}

void RailButton::paintFace(QPainter &painter, const QRectF &square)
{
    painter.setPen(Qt::NoPen);
    // On wins over hover: a chosen button keeps a steady fill and does not change under the
    // pointer.
    painter.setBrush(m_on ? Palette::white10 : m_hover.fill(Palette::white06));
    painter.drawRoundedRect(square, radius, radius);
    paintFocusRing(painter, square, radius);
    if (m_dot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*m_dot);
        // QRectF's bottom is the true edge, 32 here, so the dot runs from 32 + 4 - 5 = 31 down to
        // 36. It overlaps the square by one pixel and ends at the button's foot.
        painter.drawEllipse(QRectF(square.center().x() - 2.5, square.bottom() + 4 - 5, 5, 5));
    }
}

void RailButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, 0, 32, 32);
    paintFace(painter, square);
    const QString filled = m_symbol + QStringLiteral(".fill");
    // A symbol without a filled form keeps its outline while on: "house" becomes "house.fill" only
    // if hasSymbol() knows that name.
    const QString name = m_on && hasSymbol(filled) ? filled : m_symbol;
    const QColor colour = m_on ? Palette::text : m_hover.mix(Palette::white50, Palette::textSecondary);
    // 8.5 + 15 / 2 = 16, so the symbol is centred in the 32 px square.
    paintSymbol(painter, QRectF(8.5, 8.5, 15, 15), name, colour);
}

SphereTileButton::SphereTileButton(std::function<void()> action, QWidget *parent)
    : RailButton(QString(), QString(), std::move(action), parent)
{
    // Replaces the base's 32 by 36: the 4 px around the inner square hold the ring drawn while on.
    // The fixed size wins over the inherited sizeHint().
    setFixedSize(40, 40);
}

void SphereTileButton::setName(const QString &name)
{
    m_name = name;
    setLabel(name);
    update();
}

const std::optional<QImage> &SphereTileButton::logo()
{
    const qint64 count = SphereTile::changes().count();
    if (m_readAt == count)
        return m_logo;
    // Noted before the read and whatever its outcome, so a missing or broken file is remembered as
    // no logo and is not tried again at each paint. Before the first read m_readAt is unset, which
    // equals no count.
    m_readAt = count;
    ++m_reads;
    QImageReader reader(SphereTile::logoFile());
    reader.setAllocationLimit(logoAllocationMB);
    const QImage image = reader.read();
    m_logo = image.isNull() ? std::nullopt : std::optional<QImage>(image);
    return m_logo;
}

void SphereTileButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The squares share the centre (20, 20): the tile runs from 7 to 33, the focus ring's square
    // from 4 to 36, and the on ring lies near the 40 px edge.
    const QRectF square(4, 4, 32, 32);
    paintFocusRing(painter, square, radius);
    const QRectF tile(square.center().x() - 13, square.center().y() - 13, 26, 26);
    QPainterPath shape;
    shape.addRoundedRect(tile, 7, 7);
    if (const std::optional<QImage> &image = logo()) {
        // The clip rounds the logo's corners. It has to be undone before the on ring, which lies
        // outside the tile and would be clipped away.
        painter.save();
        painter.setClipPath(shape);
        painter.drawImage(tile, *image);
        painter.restore();
    } else {
        painter.fillPath(shape, colorForName(m_name));
        painter.setPen(Palette::white100);
        QFont font = painter.font();
        font.setPixelSize(11);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.drawText(tile, Qt::AlignCenter, initials(m_name));
    }
    if (m_on) {
        QColor ring = Palette::text;
        ring.setAlphaF(0.7f);
        painter.setPen(QPen(ring, 1.5));
        painter.setBrush(Qt::NoBrush);
        // A stroke is centred on its path, so insetting by half of the 1.5 px pen keeps the whole
        // ring inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 11, 11);
    }
}

AccountButton::AccountButton(QWidget *parent)
    : RailButton(QString(), QString(), {}, parent)
{
    setFixedSize(32, 32);
    // The tooltip is fixed; the person's name is told through the accessible name in setPerson().
    setToolTip(tr("Account"));
}

void AccountButton::setPerson(const QString &name, const std::optional<QImage> &picture)
{
    // Told again on every change of the settings: an unchanged name is not told to a screen
    // reader again.
    if (name == m_name && picture == m_picture)
        return;
    m_name = name;
    m_picture = picture;
    setAccessibleName(tr("%1’s account").arg(name));
    spokenNameChanged();
    update();
}

void AccountButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(rect());
    // This face has its own drawing and shows neither hover nor dot, so a setDot() on this button
    // would change nothing on screen.
    if (m_on) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::white10);
        painter.drawRoundedRect(square, radius, radius);
    }
    paintFocusRing(painter, square, radius);
    paintPersonPicture(painter, QRectF(4, 4, 24, 24), m_name, m_picture);
}

QString IconStrip::computerLine()
{
    const std::optional<QString> &name = computerNameRead();
    // The trim serves the test only: a name of blanks gives way to "This computer", while any
    // other is returned just as it was read.
    return name && !name->trimmed().isEmpty() ? *name : tr("This computer");
}

IconStrip::IconStrip(FeedView feed, ChatState &state, SidebarHome &home, WindowActions actions, QWidget *parent)
    : QWidget(parent)
    , m_feed(std::move(feed))
    , m_state(state)
    , m_homeRows(home)
    , m_actions(std::move(actions))
{
    setFixedWidth(railWidth);
    // The first strip in the process starts the read and later ones share its answer. The flag
    // stays set after a failure, so the read is not tried again.
    static bool nameAsked = false;
    if (!std::exchange(nameAsked, true))
        runDetached(readComputerName(), Logger::remote(), QStringLiteral("reading the computer's name failed: "));

    m_drag = new WindowDragArea(this);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(12);
    column->setContentsMargins(0, int(state.chrome().bar), 0, 10);
    // The state is settled before sectionChosen goes out, so a listener that moves the focus finds
    // the new section and the emptied trail.
    m_home = new RailButton(QStringLiteral("house"), tr("Home"), [this] {
        m_state.setSection(PanelSection::home);
        m_state.setTrail({});
        Q_EMIT sectionChosen();
    });
    m_conversations = new RailButton(QStringLiteral("bubble.left.and.bubble.right"), tr("Conversations"), [this] {
        // Without a served list there is no section to show, so the button asks the state to open
        // the conversation directly and sectionChosen is not emitted.
        if (m_feed.conversations().served()) {
            m_state.setSection(PanelSection::conversations);
            Q_EMIT sectionChosen();
        } else {
            m_state.open(std::nullopt);
        }
    });
    auto *divider = new QWidget;
    divider->setFixedSize(20, 1);
    // A plain child widget paints no background by itself; with this flag it fills itself with the
    // Window colour set below.
    divider->setAutoFillBackground(true);
    QPalette line = divider->palette();
    line.setColor(QPalette::Window, Palette::white08);
    divider->setPalette(line);
    m_create = new RailButton(QStringLiteral("plus"), tr("Create a Talvosphere"), [this] {
        // The model can outlive this strip, so its callback holds a guarded pointer. The sheet's
        // close callback may hold `this`, because the destructor deletes the open sheet.
        QPointer<IconStrip> self(this);
        // The creation may end after the sheet closed: it holds its model until then.
        auto model = CreateSphereModel::make(m_actions.sphereRunner, [self](const QString &) {
            if (!self)
                return;
            self->closeSheet();
            // A count and not a flag: each creation gives a value different from the last, so a
            // second one is a change too.
            self->m_state.setSphereChanged(self->m_state.sphereChanged() + 1);
            self->m_state.setSection(PanelSection::sphere);
        });
        auto *sheet = new CreateSphereSheet(std::move(model), [this] { closeSheet(); });
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        openSheet(sheet);
    });
    m_tile = new SphereTileButton([this] { m_state.setSection(PanelSection::sphere); });
    m_tile->hide();
    m_account = new AccountButton;
    m_menu = new QMenu(this);
    // The menu is filled at each opening, so it shows the names of that moment and needs no
    // signals of its own to stay current.
    connect(m_menu, &QMenu::aboutToShow, this, &IconStrip::buildAccountMenu);
    connect(m_account, &QAbstractButton::clicked, this,
            [this] { m_menu->popup(m_account->mapToGlobal(QPoint(m_account->width(), 0))); });
    // The casts give the list one element type. The create button and the tile are neighbours
    // because refresh() shows exactly one of them, in what looks like the same place.
    for (QWidget *item : {static_cast<QWidget *>(m_home), static_cast<QWidget *>(m_conversations), divider,
                          static_cast<QWidget *>(m_create), static_cast<QWidget *>(m_tile)})
        column->addWidget(item, 0, Qt::AlignHCenter);
    column->addStretch(1);
    column->addWidget(m_account, 0, Qt::AlignHCenter);

    connect(&state, &ChatState::sectionChanged, this, &IconStrip::refresh);
    connect(&state, &ChatState::trailChanged, this, &IconStrip::refresh);
    // The margin moves the buttons below the new bar height, and the repaint moves the edge line,
    // which starts at the same height.
    connect(&state, &ChatState::chromeChanged, this, [this, column] {
        column->setContentsMargins(0, int(m_state.chrome().bar), 0, 10);
        update();
    });
    connect(&home, &SidebarHome::rebuilt, this, &IconStrip::refresh);
    connect(&m_feed.conversations(), &ConversationList::servedChanged, this, &IconStrip::refresh);
    connect(&m_feed.conversation(), &ConversationModel::turnsReset, this, &IconStrip::refresh);
    connect(&m_feed.conversation(), &ConversationModel::turnInserted, this, &IconStrip::refresh);
    connect(&m_feed.store(), &FeedStore::conversationsChanged, this, &IconStrip::refresh);
    // The unread dot goes out as soon as the reply is read, wherever it was read.
    if (IslandModel *island = m_actions.island)
        connect(island, &IslandModel::readReplyChanged, this, &IconStrip::refresh);
    // Whatever joins, leaves, creates or deletes the workspace reads it again, and every read
    // tells the standing; the rail itself reads only when a runner comes to answer.
    connect(&SphereStanding::shared(), &SphereStanding::changed, this, &IconStrip::followSphere);
    // Only the step from not live to live starts a read: std::exchange() returns the old value, so
    // further signals while live do nothing. Losing the connection arms it again.
    connect(&m_feed.store(), &FeedStore::runnerChanged, this, [this] {
        const bool live = m_feed.state().runner.connection.isLive();
        if (live && !std::exchange(m_runnerLive, true))
            readSphere();
        else if (!live)
            m_runnerLive = false;
    });
    // A repaint is enough: logo() then finds the change count moved and reads the file.
    // qOverload<>() picks the update() without arguments.
    connect(&SphereTile::changes(), &SphereTile::changed, m_tile, qOverload<>(&QWidget::update));
    if (Profile *profile = m_actions.profile) {
        connect(profile, &Profile::givenChanged, this, &IconStrip::refresh);
        connect(profile, &Profile::givenChanged, this, &IconStrip::updateMemberCard);
        connect(profile, &Profile::pictureChanged, this, &IconStrip::refresh);
    }
    // This also runs the first refresh(), which touches every button, so all of them must exist by
    // now.
    followSphere();
    // A runner that was live before this strip existed gives no step to catch, so the first read
    // starts here.
    m_runnerLive = m_feed.state().runner.connection.isLive();
    if (m_runnerLive)
        readSphere();
}

// openSheet() gives the sheet to the window, so it would not go with the strip's children, yet its
// callbacks hold this strip. Deleting a null pointer does nothing.
IconStrip::~IconStrip() { delete m_sheet; }

QString IconStrip::conversationsDescription() const
{
    // An echo's text goes before the runner's turns, and the greeting stands in when both lists
    // are empty.
    std::optional<QString> latest;
    const QList<Echo> &echoes = m_feed.state().conversations.echoes;
    if (!echoes.isEmpty())
        latest = echoes.last().turn.text;
    else if (!m_feed.conversation().runnerTurns().isEmpty())
        latest = m_feed.conversation().runnerTurns().last().text;
    QString said = latest ? *latest : tr("Say hello to Talvo");
    // A whole long message is no name: its first words say which it is.
    if (said.size() > latestTurnLimit)
        said = said.left(latestTurnLimit).trimmed() + u'…';
    QString name = tr("Talvo, %1").arg(said);
    if (m_actions.hasUnreadReply && m_actions.hasUnreadReply())
        name += tr(", unread reply");
    return name;
}

// Reads everything anew and takes nothing from the signal that called it, so signals may arrive in
// any order or repeatedly. setOn(), setDot() and setPerson() return early when nothing changed.
void IconStrip::refresh()
{
    const bool served = m_feed.conversations().served();
    const PanelSection section = m_state.section();
    const std::optional<WindowStep> last = m_state.trail().last();
    // With a served list the section alone decides. Without one the trail does: empty means Home
    // unless settings show, and a last step of kind talk lights the conversation. A trail of a job
    // and then talk therefore turns Home off and the conversation on.
    m_home->setOn(served ? section == PanelSection::home
                         : (m_state.trail().isEmpty() && section != PanelSection::settings));
    m_conversations->setOn(served ? section == PanelSection::conversations
                                  : (last && last->kind == WindowStep::Kind::talk));
    m_conversations->setLabel(served ? tr("Conversations") : tr("Conversation with Talvo"));
    m_conversations->setAccessibleDescription(conversationsDescription());
    // The callback is optional; when unset, nothing counts as unread.
    const bool unread = m_actions.hasUnreadReply && m_actions.hasUnreadReply();
    m_conversations->setDot(unread ? std::optional<QColor>(Palette::blue) : std::nullopt);
    switch (homeDot(m_homeRows.active())) {
    case HomeDot::needs:
        m_home->setDot(Palette::orange);
        break;
    case HomeDot::fresh:
        m_home->setDot(Palette::blue);
        break;
    case HomeDot::none:
        m_home->setDot(std::nullopt);
        break;
    }
    m_tile->setOn(section == PanelSection::sphere);
    m_account->setOn(section == PanelSection::settings);
    const Profile *profile = m_actions.profile;
    m_account->setPerson(profile ? profile->name() : Profile::systemFullName(),
                         profile ? profile->picture() : std::nullopt);
    m_create->setVisible(!m_sphere);
    m_tile->setVisible(bool(m_sphere));
    if (m_sphere)
        m_tile->setName(*m_sphere);
}

void IconStrip::followSphere()
{
    const std::optional<QString> name = SphereStanding::shared().tileName();
    // Until a read says, the rail offers to create one.
    m_sphere = name && !name->isEmpty() ? name : std::nullopt;
    refresh();
}

void IconStrip::readSphere()
{
    if (!m_actions.sphereRunner)
        return;
    // Kept as a member because the detached read goes on working on it after this method returns.
    // The result comes back through SphereStanding::changed, not from here.
    if (!m_sphereModel)
        m_sphereModel = std::make_unique<SphereModel>(m_actions.sphereRunner);
    // A read the rail's end overtakes writes nothing: the model goes with the rail.
    runDetached(m_sphereModel->refresh(), Logger::remote(), QStringLiteral("reading the workspace failed: "));
}

void IconStrip::updateMemberCard()
{
    if (!m_actions.sphereRunner)
        return;
    // The runner is passed as a parameter and not captured: parameters are stored in the
    // coroutine's frame, while captures would end with the lambda object at the end of this
    // statement. The model lives in that frame too, so this update does not depend on the strip,
    // unlike readSphere().
    runDetached(
        [](SphereModel::RunnerSource runner) -> QCoro::Task<> {
            SphereModel sphere(std::move(runner));
            co_await sphere.ensureCard();
        }(m_actions.sphereRunner),
        Logger::remote(), QStringLiteral("updating the workspace member card failed: "));
}

void IconStrip::buildAccountMenu()
{
    // Without this each opening would add the same lines again.
    m_menu->clear();
    const Profile *profile = m_actions.profile;
    QString name = profile ? profile->name() : Profile::systemFullName();
    // A data text's "&" is no shortcut mark.
    m_menu->addAction(name.replace(u'&', QStringLiteral("&&")), this, [this] {
        Profile &shown = m_actions.profile ? *m_actions.profile : Profile::shared();
        auto *sheet = new ProfileSheet(shown, [this] { closeSheet(); });
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        openSheet(sheet);
    });
    // A copy, since replace() edits in place: "R&D" becomes "R&&D", which the menu draws as "R&D".
    // The line is disabled below because it only informs.
    QString computer = computerLine();
    QAction *line = m_menu->addAction(computer.replace(u'&', QStringLiteral("&&")));
    line->setEnabled(false);
    m_menu->addSeparator();
    m_menu->addAction(tr("Settings"), this, [this] { m_state.openSettings(std::nullopt); });
}

void IconStrip::openSheet(QWidget *sheet)
{
    // An earlier sheet goes at once, and the guarded pointer turns null by itself.
    delete m_sheet;
    // Giving a parent together with window flags keeps the sheet a window of its own but hides it,
    // so show() comes last. The modality is set before that because it takes effect when a window
    // is shown.
    sheet->setParent(window(), Qt::Sheet | Qt::Dialog);
    sheet->setWindowModality(Qt::WindowModal);
    m_sheet = sheet;
    sheet->show();
}

void IconStrip::closeSheet()
{
    // Later: a dialog's close asks the sheet to close again, and the sheet may be the caller.
    if (QWidget *sheet = m_sheet) {
        // Cleared before hide(), so a nested call finds no sheet and returns.
        m_sheet = nullptr;
        sheet->hide();
        sheet->deleteLater();
    }
}

void IconStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_drag->setGeometry(0, 0, width(), int(m_state.chrome().bar));
    // The drag area spans the bar's height; lying lowest, it leaves the mouse to any sibling above
    // it.
    m_drag->lower();
}

void IconStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int bar = int(m_state.chrome().bar);
    // A line one pixel wide along the right edge, from below the bar to the foot: at a width of 48
    // it stands at x = 47.
    painter.fillRect(QRect(QWidget::width() - 1, bar, 1, height() - bar), Palette::white08);
}

} // namespace talvo
