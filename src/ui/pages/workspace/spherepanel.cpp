/*
 * Builds the panel's widgets once, then keeps them in step with SpherePanelModel: its changed
 * signal runs refresh(), which copies names, counts, visibility and fold state into the widgets.
 * Clicks go the other way, most of them only setting a flag on the model, such as inviting or
 * folded, which the next refresh() turns into a sheet or a fold. The two list models read the
 * model's sphere and feed lists sized to their row count, so that a single outer scroll area moves
 * everything. Showing and hiding the panel switches the model active and inactive.
 */
#include "ui/pages/workspace/spherepanel.h"

#include "core/app/chatstate.h"
#include "core/models/spherememberlistmodel.h"
#include "core/platform/reducemotion.h"
#include "core/sphere/sheetmodels.h"
#include "ui/design/alertlook.h"
#include "ui/design/bones.h"
#include "ui/design/figures.h"
#include "ui/design/heading.h"
#include "ui/design/iconbutton.h"
#include "ui/design/motion.h"
#include "ui/design/palette.h"
#include "ui/design/panelrows.h"
#include "ui/design/plainlabel.h"
#include "ui/design/symbols.h"
#include "ui/design/windowdragarea.h"
#include "ui/pages/workspace/invitesheet.h"
#include "ui/pages/workspace/spherepanelrows.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace talvo {

namespace {

constexpr int sideInset = 16;
constexpr int headerHeight = 28;
// Shared by the title, the count, the notes and the section headers, so their texts start on one
// left edge: 16 + 10 = 26 px from the panel's side.
constexpr int rowInset = 10;

// The member rows as assistive technology reads them on this panel.
class MemberRows : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Only the accessible text is answered here. Every other role passes through to the source
    // model, so the delegate paints the same data with or without this proxy.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::AccessibleTextRole)
            return MemberRowDelegate::accessibleText(index);
        return QIdentityProxyModel::data(index, role);
    }
};

// Starts empty; the caller sets the text. It wraps, so a long message grows downward instead of
// asking for a wider panel.
QLabel *noteLabel(const QColor &colour)
{
    QLabel *label = makePlainLabel({}, sidebarFont(12), colour);
    label->setContentsMargins(rowInset, 6, rowInset, 6);
    label->setWordWrap(true);
    return label;
}

// A data text in a menu: its "&" is no shortcut mark.
QString menuText(QString text) { return text.replace(u'&', QStringLiteral("&&")); }

// isVisible() is false while the widget or an ancestor is hidden, so a change made before the
// panel shows takes effect at once, with no motion.
bool animates(const QWidget *widget) { return !ReduceMotion::shared().isOn() && widget->isVisible(); }

} // namespace

// ---- SectionHeader ----

SectionHeader::SectionHeader(const QString &title, QWidget *parent)
    : ControlButton(parent)
{
    setText(title);
    setCheckable(true);
    // Starts checked to agree with m_turn's initial 0, the open angle, so a fresh header is right
    // without a call to setOpen().
    setChecked(true);
    setAccessibleDescription(tr("Open"));
    setFont(sidebarFont(12, QFont::Medium));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Motion::change().applyTo(m_turning);
    // The animation never touches the widget itself: each step lands in m_turn, which paintEvent()
    // reads.
    connect(&m_turning, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_turn = value.toReal();
        update();
    });
}

// No value draws no number, while 0 is drawn as "0". Equal counts return early because refresh()
// passes the count on every model change.
void SectionHeader::setCount(std::optional<int> count)
{
    if (m_count == count)
        return;
    m_count = count;
    update();
}

void SectionHeader::setOpen(bool open, bool animated)
{
    // A click has already toggled the button, so this brings it back to the state the caller
    // holds. setChecked() doesn't emit clicked, the signal the panel listens to, so setting it
    // here can't loop back into the model.
    setChecked(open);
    setExpanded(open);
    setAccessibleDescription(open ? tr("Open") : tr("Folded"));
    // The symbol points down at 0. A negative angle turns counterclockwise, so -90 leaves it
    // pointing right.
    const qreal degrees = open ? 0 : -90;
    // Stopped before either path: a turn still running would go on writing m_turn over the angle
    // set below.
    m_turning.stop();
    if (!animated || ReduceMotion::shared().isOn() || !isVisible()) {
        m_turn = degrees;
        update();
        return;
    }
    // Starts from the angle now shown, so a header reversed halfway turns back from about -45
    // rather than jumping to an end first.
    m_turning.setStartValue(m_turn);
    m_turning.setEndValue(degrees);
    m_turning.start();
}

QSize SectionHeader::sizeHint() const { return {120, headerHeight}; }

void SectionHeader::enterEvent(QEnterEvent *event)
{
    ControlButton::enterEvent(event);
    m_hovering = true;
    update();
}

void SectionHeader::leaveEvent(QEvent *event)
{
    ControlButton::leaveEvent(event);
    m_hovering = false;
    update();
}

void SectionHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintFocusRing(painter, QRectF(rect()), 6);
    const QColor colour = m_hovering ? Palette::textSecondary : Palette::textTertiary;
    const QFontMetrics metrics(font());
    painter.setFont(font());
    painter.setPen(colour);
    const int titleWidth = metrics.horizontalAdvance(text());
    painter.drawText(QRect(rowInset, 0, titleWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    QRectF chevron(rowInset + titleWidth + 4, (height() - 9) / 2.0, 9, 9);
    painter.save();
    // QPainter rotates about its origin, so the origin is moved to the chevron's centre and back.
    // save() and restore() keep the turn away from the count drawn below.
    painter.translate(chevron.center());
    painter.rotate(m_turn);
    painter.translate(-chevron.center());
    paintSymbol(painter, chevron, QStringLiteral("chevron.down"), colour);
    painter.restore();
    if (m_count) {
        const QFont figures = sidebarFont(12);
        const QString count = QString::number(*m_count);
        const qreal width = figuresWidth(figures, count);
        const QFontMetricsF figureMetrics(figures);
        painter.setPen(Palette::textTertiary);
        // Right-aligned by the measured width. The y is a baseline: in a 28 px header with ascent
        // 12 and descent 4 it is (28 + 12 - 4) / 2 = 18, which puts the figures between 6 and 22,
        // centred.
        drawFigures(painter,
                    QPointF(this->width() - rowInset - width,
                            (height() + figureMetrics.ascent() - figureMetrics.descent()) / 2),
                    figures, count);
    }
}

// ---- RowsView ----

RowsView::RowsView(int rowHeight, QWidget *parent)
    : QListView(parent)
    , m_rowHeight(rowHeight)
{
    // Lets the view measure one row and use it for all. sizeHint() relies on the same rule,
    // multiplying the row count by one height.
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
}

// The base goes first because fit() measures through model(). The last call sizes the list for
// rows the model already holds, for which no signal will come.
void RowsView::setModel(QAbstractItemModel *model)
{
    QListView::setModel(model);
    for (const auto change : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model, change, this, &RowsView::fit);
    connect(model, &QAbstractItemModel::modelReset, this, &RowsView::fit);
    connect(model, &QAbstractItemModel::layoutChanged, this, &RowsView::fit);
    fit();
}

// Five rows of 36 px ask for 180 px; no model or no rows ask for 0, so an empty list takes no
// height.
QSize RowsView::sizeHint() const { return {120, model() ? model()->rowCount() * m_rowHeight : 0}; }

void RowsView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    // Every row keeps its height: a changed row is repainted in place, where the list view
    // would lay out and repaint all its rows in view.
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

// Runs after each change in the number or order of rows. The fixed height is what keeps the list
// from needing to scroll, so a change that skipped this would leave rows cut off or a gap below
// them.
void RowsView::fit()
{
    setFixedHeight(sizeHint().height());
    updateGeometry();
}

// ---- InvitedList ----

InvitedList::InvitedList(SpherePanelModel &model, QWidget *parent)
    : RowsView(InvitedRowDelegate::rowHeight, parent)
    , m_model(model)
    , m_delegate(new InvitedRowDelegate(this))
{
    setItemDelegate(m_delegate);
    // Without tracking, move events arrive only while a button is held, and hover() would not
    // follow a free pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // One button serves all rows: hover() moves it to the row under the pointer, and a click asks
    // the delegate which row that is. It is a child of the viewport because visualRect() gives
    // viewport coordinates.
    m_more = new IconButton(
        QStringLiteral("ellipsis"), true, false, InvitedRowDelegate::moreSide,
        [this] {
            const QModelIndex index = m_delegate->hovered();
            if (index.isValid())
                openMenu(index, m_more->mapToGlobal(QPoint(0, m_more->height())));
        },
        viewport());
    m_more->hide();
}

// Moves the highlight and the button to a row, or clears both for an invalid index. The old index
// is read before it is replaced, so that just the two affected rows are repainted.
void InvitedList::hover(const QModelIndex &index)
{
    const QModelIndex before = m_delegate->hovered();
    if (before == index)
        return;
    m_delegate->setHovered(index);
    if (before.isValid())
        viewport()->update(visualRect(before));
    if (!index.isValid()) {
        m_more->hide();
        return;
    }
    viewport()->update(visualRect(index));
    m_more->setGeometry(InvitedRowDelegate::moreRect(visualRect(index)));
    // The button is shared, so its name has to change with the row for assistive technology to
    // tell whose menu it opens.
    m_more->setName(tr("More for %1").arg(index.data(SphereInvitationListModel::TitleRole).toString()));
    m_more->show();
}

void InvitedList::mouseMoveEvent(QMouseEvent *event)
{
    RowsView::mouseMoveEvent(event);
    hover(indexAt(event->position().toPoint()));
}

bool InvitedList::viewportEvent(QEvent *event)
{
    // The pointer has left the rows altogether. Moving onto the "⋯" button doesn't count, since it
    // is the viewport's child, so the button stays up to be clicked.
    if (event->type() == QEvent::Leave)
        hover({});
    return RowsView::viewportEvent(event);
}

void InvitedList::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Menu: {
        // With no current row yet, the first one is taken. With no rows at all the key is still
        // accepted, and nothing opens.
        QModelIndex index = currentIndex();
        if (!index.isValid() && model() && model()->rowCount() > 0)
            index = model()->index(0, 0);
        if (index.isValid()) {
            const QRect row = visualRect(index);
            // Opens where the "⋯" button would sit in that row, so the keyboard's menu appears in
            // the same place as the pointer's.
            openMenu(index, viewport()->mapToGlobal(InvitedRowDelegate::moreRect(row).bottomLeft()));
        }
        event->accept();
        return;
    }
    default:
        RowsView::keyPressEvent(event);
    }
}

void InvitedList::openMenu(const QModelIndex &index, const QPoint &at)
{
    // At most one menu is up. Closing deletes it, and m_menu is a QPointer, so it can't be left
    // dangling.
    if (m_menu)
        m_menu->close();
    const QString id = index.data(SphereInvitationListModel::IdRole).toString();
    // An invitation without an email address gets no resend item, only the cancel one.
    const bool mailed = index.data(SphereInvitationListModel::EmailRole).isValid();
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAccessibleName(tr("More for %1").arg(index.data(SphereInvitationListModel::TitleRole).toString()));
    QPointer<SpherePanelModel> model(&m_model);
    // By the id: the row may have moved or gone by the time an item is chosen.
    if (mailed)
        menu->addAction(tr("Resend invite"), this, [model, id] {
            if (model)
                model->resend(id);
        });
    menu->addAction(tr("Cancel invite"), this, [model, id] {
        if (model)
            model->cancelInvitation(id);
    });
    m_menu = menu;
    // popup() returns at once, so the menu must outlive this call: it lives on the heap and
    // deletes itself on closing.
    menu->popup(at);
}

// ---- OptionsButton ----

OptionsButton::OptionsButton(QWidget *parent)
    : QToolButton(parent)
{
    setPopupMode(QToolButton::InstantPopup);
    setFixedSize(32, 32);
    setFocusPolicy(Qt::StrongFocus);
    // Repaints the button as the pointer enters and leaves, which the underMouse() test in
    // paintEvent() needs to stay current.
    setAttribute(Qt::WA_Hover);
}

void OptionsButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool hot = underMouse() || isDown();
    if (hot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::white08);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
    if (hasFocus() && m_keyboardFocus) {
        painter.setPen(QPen(Palette::focusRing, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
    QRectF box(0, 0, 14, 14);
    box.moveCenter(QRectF(rect()).center());
    // A quarter turn about the centre stands the three dots upright. The painter stays turned
    // afterwards, so anything drawn unturned has to come before this.
    painter.translate(box.center());
    painter.rotate(90);
    painter.translate(-box.center());
    paintSymbol(painter, box, QStringLiteral("ellipsis"), hot ? Palette::text : Palette::textSecondary);
}

void OptionsButton::focusInEvent(QFocusEvent *event)
{
    // Focus gained in any other way, a mouse click included, turns the ring off.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
        || event->reason() == Qt::ShortcutFocusReason;
    QToolButton::focusInEvent(event);
}

void OptionsButton::keyPressEvent(QKeyEvent *event)
{
    // A key pressed after a mouse click brings the ring back. It is set before the base handles
    // the key, as that may open the menu.
    m_keyboardFocus = true;
    update();
    QToolButton::keyPressEvent(event);
}

// ---- SpherePanel ----

SpherePanel::SpherePanel(ChatState &state, SpherePanelModel::Parts parts, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    if (!parts.left) {
        // The callback is handed to the model, so it holds the state weakly and does nothing once
        // the state is gone.
        QPointer<ChatState> shared(&state);
        parts.left = [shared] {
            if (!shared)
                return;
            if (shared->section() != PanelSection::home)
                shared->setSection(PanelSection::home);
            // A counter rather than a flag: each departure gives a new value, so a second one
            // still reads as a change.
            shared->setSphereChanged(shared->sphereChanged() + 1);
        };
    }
    // The order matters: both list models read the model's sphere, build() hands them to the
    // lists, and refresh() writes to the widgets build() makes.
    m_model = new SpherePanelModel(std::move(parts), this);
    m_members = new SphereMemberListModel(m_model->sphere(), this);
    m_invitations = new SphereInvitationListModel(m_model->sphere(), this);
    build();
    connect(m_model, &SpherePanelModel::changed, this, &SpherePanel::refresh);
    // Rows that arrive between refreshes would otherwise lack their sent mark until the next model
    // change.
    connect(m_invitations, &QAbstractItemModel::rowsInserted, this, &SpherePanel::syncSent);
    // The bar's height is used twice, as the column's top margin and as the drag area's height.
    // Both must change together or the title would overlap the drag area.
    connect(&state, &ChatState::chromeChanged, this, [this] {
        layout()->setContentsMargins(sideInset, int(m_state.chrome().bar), sideInset, 0);
        m_drag->setGeometry(0, 0, width(), int(m_state.chrome().bar));
    });
    m_shownFolded = m_model->folded();
    m_shownInvitedFolded = m_model->invitedFolded();
    refresh();
}

SpherePanel::~SpherePanel()
{
    // A confirmation or a sheet still up tells nothing once the panel is going.
    if (m_leaveBox)
        m_leaveBox->disconnect(this);
    // The sheet is a child, deleted by the base destructor after this body has run. Its destroyed
    // signal would then call into m_model, another child that may already be gone.
    if (m_sheet)
        m_sheet->disconnect(this);
    // The lists before the models they show.
    delete m_scroll;
}

QMessageBox *SpherePanel::leaveBox() const { return m_leaveBox; }

InviteSheet *SpherePanel::inviteSheet() const { return m_sheet; }

void SpherePanel::build()
{
    setObjectName(QStringLiteral("spherePanel"));
    // Kept out of the layout on purpose: it spans the full width of the top margin, and
    // resizeEvent() places it.
    m_drag = new WindowDragArea(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(sideInset, int(m_state.chrome().bar), sideInset, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(4);
    m_title = makePlainLabel({}, sidebarFont(24, QFont::DemiBold), Palette::text);
    // 32 px, or a line of the face this system gives, should it be taller.
    m_title->setFixedHeight(std::max(32, m_title->fontMetrics().height()));
    m_title->setContentsMargins(rowInset, 0, rowInset, 0);
    m_title->setMinimumWidth(0);
    // Ignored, so a long name can't widen the panel: the label takes the width it is given and
    // fitTitle() shortens the text to suit.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    markAsHeading(m_title);
    m_title->installEventFilter(this);
    header->addWidget(m_title, 1);
    m_options = new OptionsButton;
    m_menu = new QMenu(this);
    // Filled afresh each time it opens, so its items follow the model's state at that moment.
    connect(m_menu, &QMenu::aboutToShow, this, &SpherePanel::buildMenu);
    m_options->setMenu(m_menu);
    header->addWidget(m_options);
    column->addLayout(header);

    m_count = makePlainLabel({}, sidebarFont(12), Palette::textTertiary);
    m_count->setContentsMargins(rowInset, 0, rowInset, 16);
    column->addWidget(m_count);

    m_scroll = new QScrollArea;
    m_scroll->setAccessibleName(tr("Workspace"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Ties the content's width to the viewport's, so rows follow the panel's width.
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 0, 0, 8);
    inner->setSpacing(0);
    m_knowledge = new PanelRow(QStringLiteral("book"), tr("Knowledge"), [this] { openStep(true); });
    inner->addWidget(m_knowledge);
    // Only raises the flag; refresh() opens the sheet once it finds inviting() true.
    m_invite =
        new PanelRow(QStringLiteral("person.badge.plus"), tr("Invite member"), [this] { m_model->setInviting(true); });
    inner->addWidget(m_invite);
    inner->addSpacing(12);

    auto *sections = new QVBoxLayout;
    sections->setSpacing(1);
    m_membersHeader = new SectionHeader(tr("Members"));
    // clicked carries the state after the toggle, so a click on an open header sends false and
    // asks for folded = true. The body itself moves only when refresh() sees the new state.
    connect(m_membersHeader, &QAbstractButton::clicked, this, [this](bool open) { m_model->setFolded(!open); });
    sections->addWidget(m_membersHeader);
    m_membersBody = new QWidget;
    auto *body = new QVBoxLayout(m_membersBody);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    m_bones = new RowBones(5);
    body->addWidget(m_bones);
    m_memberList = new RowsView(MemberRowDelegate::rowHeight);
    m_memberList->setFocusPolicy(Qt::NoFocus);
    m_memberDelegate = new MemberRowDelegate(m_memberList);
    m_memberList->setItemDelegate(m_memberDelegate);
    auto *rows = new MemberRows(m_memberList);
    rows->setSourceModel(m_members);
    m_memberList->setModel(rows);
    m_memberList->setAccessibleName(tr("Members"));
    body->addWidget(m_memberList);
    m_justYou = noteLabel(Palette::textTertiary);
    m_justYou->setText(tr("Just you so far"));
    body->addWidget(m_justYou);
    m_problem = noteLabel(Palette::red);
    body->addWidget(m_problem);
    sections->addWidget(m_membersBody);

    m_invitedSection = new QWidget;
    auto *invited = new QVBoxLayout(m_invitedSection);
    // The 12 px gap belongs to the section, so it disappears with it when there are no invitations
    // to show.
    invited->setContentsMargins(0, 12, 0, 0);
    invited->setSpacing(1);
    m_invitedHeader = new SectionHeader(tr("Invited"));
    connect(m_invitedHeader, &QAbstractButton::clicked, this, [this](bool open) { m_model->setInvitedFolded(!open); });
    invited->addWidget(m_invitedHeader);
    m_invitedBody = new QWidget;
    auto *invitedRows = new QVBoxLayout(m_invitedBody);
    invitedRows->setContentsMargins(0, 0, 0, 0);
    m_invitedList = new InvitedList(*m_model);
    m_invitedList->setModel(m_invitations);
    m_invitedList->setAccessibleName(tr("Invited"));
    invitedRows->addWidget(m_invitedList);
    invited->addWidget(m_invitedBody);
    sections->addWidget(m_invitedSection);
    inner->addLayout(sections);
    // Takes up spare height, so short lists stay at the top instead of spreading out.
    inner->addStretch(1);
    m_scroll->setWidget(content);
    column->addWidget(m_scroll, 1);
}

// Runs on every model change, so it must be cheap and repeatable: the name, the count's colour and
// the folds are compared with what is shown before they are touched.
void SpherePanel::refresh()
{
    const SpherePanelModel &model = *m_model;
    const QString name = model.name();
    if (m_name != name) {
        m_name = name;
        fitTitle();
        m_title->setAccessibleName(name);
        m_options->setAccessibleName(tr("%1 options").arg(name));
        m_options->setToolTip(tr("%1 options").arg(name).toHtmlEscaped());
    }
    // The count keeps its room while it means nothing yet.
    m_count->setText(model.countText());
    const QColor countColour = model.countShown() ? Palette::textTertiary : QColor(Qt::transparent);
    if (m_count->palette().color(QPalette::WindowText) != countColour) {
        QPalette colours = m_count->palette();
        colours.setColor(QPalette::WindowText, countColour);
        m_count->setPalette(colours);
        m_count->setAccessibleName(model.countShown() ? model.countText() : QString());
    }

    const SpherePanelModel::Body body = model.body();
    // While folded, the contents keep their last visibility, so the closing animation shrinks the
    // rows that were there instead of an emptied body.
    if (body != SpherePanelModel::Body::folded) {
        m_bones->setVisible(body == SpherePanelModel::Body::bones);
        m_memberList->setVisible(body == SpherePanelModel::Body::members);
        m_justYou->setVisible(body == SpherePanelModel::Body::justYou);
        const std::optional<QString> problem = model.shownProblem();
        m_problem->setText(problem.value_or(QString()));
        m_problem->setVisible(problem.has_value());
    }
    // Only a real change starts a fold; an unrelated refresh during the animation must not restart
    // it.
    if (m_shownFolded != model.folded()) {
        m_shownFolded = model.folded();
        fold(m_membersBody, !m_shownFolded);
        m_membersHeader->setOpen(!m_shownFolded, true);
    }

    m_invite->setVisible(model.canInvite());
    m_invitedSection->setVisible(model.showsInvited());
    m_invitedHeader->setCount(model.invitedCount());
    if (m_shownInvitedFolded != model.invitedFolded()) {
        m_shownInvitedFolded = model.invitedFolded();
        fold(m_invitedBody, !m_shownInvitedFolded);
        m_invitedHeader->setOpen(!m_shownInvitedFolded, true);
    }
    syncSent();

    // The flag may stay set over many refreshes. The pointer to the open box or sheet keeps a
    // second one from opening.
    if (model.leaving() && !m_leaveBox)
        showLeaveBox();
    if (model.inviting() && !m_sheet)
        showInviteSheet();
}

void SpherePanel::fitTitle()
{
    // A name wider than the panel ends in an ellipsis, never cut mid-letter; the whole name is
    // its tooltip.
    const int room = m_title->contentsRect().width();
    const QString shown = m_title->fontMetrics().elidedText(m_name, Qt::ElideRight, std::max(room, 0));
    if (m_title->text() != shown)
        m_title->setText(shown);
    m_title->setToolTip(shown == m_name ? QString() : m_name.toHtmlEscaped());
}

bool SpherePanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_title && event->type() == QEvent::Resize)
        fitTitle();
    return QWidget::eventFilter(watched, event);
}

void SpherePanel::syncSent()
{
    // Writes the sent mark for every row, not just new ones, since it depends on the panel's model
    // and can change while the rows stay the same.
    for (int row = 0; row < m_invitations->rowCount(); ++row) {
        const QModelIndex index = m_invitations->index(row, 0);
        const QVariant email = index.data(SphereInvitationListModel::EmailRole);
        m_invitations->setSent(
            index.data(SphereInvitationListModel::IdRole).toString(),
            m_model->isSent(email.isValid() ? std::optional<QString>(email.toString()) : std::nullopt));
    }
}

void SpherePanel::fold(QWidget *body, bool open)
{
    // Deleting a running animation doesn't emit finished, so its handler can't fire later and hide
    // a body that has since been reopened. Only direct children are searched, to leave alone
    // animations of widgets inside.
    auto *running = body->findChild<QPropertyAnimation *>(QString(), Qt::FindDirectChildrenOnly);
    delete running;
    if (!animates(this)) {
        // The cap is lifted here too, because an animation just dropped may have left it partway.
        body->setMaximumHeight(QWIDGETSIZE_MAX);
        body->setVisible(open);
        return;
    }
    auto *animation = new QPropertyAnimation(body, "maximumHeight", body);
    Motion::change().applyTo(*animation);
    if (open) {
        // Capped at 0 before it is shown, or the body would flash at full height for a frame.
        body->setMaximumHeight(0);
        body->show();
        animation->setStartValue(0);
        animation->setEndValue(body->sizeHint().height());
        // The end height was measured at the start. Without lifting the cap, rows added later
        // would be cut off.
        connect(animation, &QPropertyAnimation::finished, body, [body] { body->setMaximumHeight(QWIDGETSIZE_MAX); });
    } else {
        animation->setStartValue(body->height());
        animation->setEndValue(0);
        connect(animation, &QPropertyAnimation::finished, body, [body] {
            body->hide();
            // Restored once hidden, so that the cap of 0 doesn't outlast the fold and keep the
            // body invisible when it is next shown.
            body->setMaximumHeight(QWIDGETSIZE_MAX);
        });
    }
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void SpherePanel::buildMenu()
{
    m_menu->clear();
    for (const SpherePanelModel::MenuItem &item : m_model->menuItems()) {
        switch (item.kind) {
        case SpherePanelModel::MenuItem::Kind::label:
            m_menu->addAction(menuText(item.text))->setEnabled(false);
            break;
        case SpherePanelModel::MenuItem::Kind::divider:
            m_menu->addSeparator();
            break;
        case SpherePanelModel::MenuItem::Kind::settings:
            m_menu->addAction(menuText(item.text), this, [this] { openStep(false); });
            break;
        case SpherePanelModel::MenuItem::Kind::leave:
            m_menu->addAction(menuText(item.text), this, [this] { m_model->startLeave(); });
            break;
        }
    }
}

void SpherePanel::openStep(bool knowledge)
{
    const QString name = m_model->name();
    // Replaces the whole trail with a single step, so the page opens at the top level whatever was
    // open before.
    m_state.setTrail(WindowTrail{
        {knowledge ? WindowStep::knowledge(name, m_model->sphere().admin()) : WindowStep::sphereSettings(name)}});
}

void SpherePanel::showLeaveBox()
{
    auto *box =
        new QMessageBox(QMessageBox::NoIcon, m_model->leaveTitle(), m_model->leaveTitle(), QMessageBox::NoButton, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The workspace's name is the server's: never markup.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(m_model->leaveMessage());
    // Found by the name Qt gives its own inner label. The label takes its format separately from
    // the box, and the check covers a box that has none by that name.
    if (auto *informative = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    QPushButton *leave = box->addButton(m_model->leaveButton(), QMessageBox::DestructiveRole);
    // Cancel is the default button, so pressing Return by habit doesn't leave the workspace.
    box->setDefaultButton(box->addButton(tr("Cancel"), QMessageBox::RejectRole));
    useAlertLook(*box);
    // Any ending other than the leave button, Escape included, passes false to endLeave().
    connect(box, &QMessageBox::finished, this,
            [this, box, leave] { m_model->endLeave(box->clickedButton() == leave); });
    m_leaveBox = box;
    box->open();
}

void SpherePanel::showInviteSheet()
{
    auto *sheet = new InviteSheet(
        InviteSheetModel::make(m_model->sphere()),
        [this] {
            // Lowered while m_sheet is still set, so a refresh() it causes finds no reason to open
            // another sheet.
            m_model->setInviting(false);
            // Later: a dialog's close asks the sheet to close again, and the sheet is the caller.
            // The panel hears only from the sheet it holds: one let go may be deleted after the
            // panel and its model.
            if (InviteSheet *sheet = m_sheet) {
                m_sheet = nullptr;
                // The sheet is deleted later, perhaps after a new one has opened; its destroyed
                // signal would then clear the flag for the new sheet.
                sheet->disconnect(this);
                sheet->hide();
                sheet->deleteLater();
            }
        },
        this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Covers a sheet that closes without the callback above: it deletes itself on closing, and the
    // flag must drop or refresh() would open it again.
    connect(sheet, &QObject::destroyed, this, [this] { m_model->setInviting(false); });
    m_sheet = sheet;
    sheet->open();
}

void SpherePanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_model->setActive(true);
}

void SpherePanel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_model->setActive(false);
}

void SpherePanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_drag->setGeometry(0, 0, width(), int(m_state.chrome().bar));
    // Kept beneath its siblings, so the drag area never takes clicks meant for a control that
    // overlaps it.
    m_drag->lower();
}

} // namespace talvo
