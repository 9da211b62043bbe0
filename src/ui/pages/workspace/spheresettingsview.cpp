/*
 * Builds the workspace's settings page and keeps it in step with its SphereSettingsModel. build()
 * makes every group once, and refresh() then shows the groups the model asks for and copies its
 * state into the widgets. Input goes the other way: fields, buttons and row menus call the model
 * and leave the widgets to the next refresh(). Dialogs work alike, since followDialogs() opens or
 * closes them to match flags in the model. While the workspace is busy, followBusy() disables the
 * whole page and afterwards gives the keyboard focus back.
 */
#include "ui/pages/workspace/spheresettingsview.h"

#include "core/models/spherememberlistmodel.h"
#include "core/sphere/hostown.h"
#include "core/sphere/sheetmodels.h"
#include "core/sphere/spherelogo.h"
#include "ui/design/focusinview.h"
#include "ui/design/fonts.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/textblock.h"
#include "ui/pages/workspace/createspheresheet.h"
#include "ui/pages/workspace/spheredialogs.h"
#include "ui/pages/workspace/spherememberdelegate.h"
#include "ui/pages/workspace/spheretileview.h"
#include "ui/settings/setabout.h"
#include "ui/settings/setbuttonstyle.h"
#include "ui/settings/setcard.h"
#include "ui/settings/setcode.h"
#include "ui/settings/setfield.h"
#include "ui/settings/setgroup.h"
#include "ui/settings/setrow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace talvo {

using Group = SphereSettingsModel::Group;

// Qt reads a single "&" in a button's or menu's text as a shortcut marker and hides it. Doubled,
// it is drawn as one: "R&D" becomes "R&&D" and shows as "R&D".
QString literalMnemonic(QString text) { return text.replace(u'&', QStringLiteral("&&")); }

namespace {

QPushButton *makeButton(const QString &name, QWidget *parent, bool destructive = false)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    SetButtonStyle::apply(button);
    if (destructive)
        SetButtonStyle::setDestructive(button);
    return button;
}

// Sets a button's words: outside names keep their "&", and the button names itself by them. A
// row's label names its control as a buddy, so it takes "&" as a shortcut too.
void setButtonText(QPushButton *button, const QString &text)
{
    // The comparison uses the doubled form, because that is what the button's text() returns.
    // Comparing the plain words would see a difference at every refresh for a name with "&". The
    // accessible name takes the plain words, as it is read out and not parsed for shortcuts.
    const QString shown = literalMnemonic(text);
    if (button->text() != shown) {
        button->setText(shown);
        button->setAccessibleName(text);
    }
}

// refresh() can run while somebody is typing. Setting a line edit's text moves its cursor to the
// end and drops the undo history, so a field that already holds the text is left alone.
void setFieldText(SetField *field, const QString &text)
{
    if (field->text() != text)
        field->setText(text);
}

// Buttons side by side, centred vertically, as one row's control.
QWidget *buttonPair(QWidget *first, QWidget *second, QWidget *parent)
{
    auto *pair = new QWidget(parent);
    auto *layout = new QHBoxLayout(pair);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(first, 0, Qt::AlignVCenter);
    layout->addWidget(second, 0, Qt::AlignVCenter);
    return pair;
}

// The workspace's tile as a button that changes its picture.
class TileButton : public QAbstractButton
{
public:
    explicit TileButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setToolTip(SphereSettingsView::tr("Change its picture"));
        setAccessibleName(SphereSettingsView::tr("Change its picture"));
    }
    // Repaints only for a new name, since refresh() passes the name each time it runs.
    void setName(const QString &name)
    {
        if (m_name == name)
            return;
        m_name = name;
        update();
    }
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A null image stands for no picture, and the painting function is told so by a null
        // pointer.
        const QImage &logo = sharedSphereLogo();
        paintSphereTile(painter, QRectF(rect()), m_name, logo.isNull() ? nullptr : &logo);
        if (hasFocus()) {
            painter.setPen(QPen(Palette::focusRing, 2));
            painter.setBrush(Qt::NoBrush);
            // The 2 px pen is centred on its path, so the path is moved in by 1 px. The stroke
            // then covers the outermost 2 px and isn't clipped by the widget's edge.
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), sphereTileRadius(40), sphereTileRadius(40));
        }
    }

private:
    QString m_name;
};

// A list that is as tall as its rows: the page scrolls, never the list.
class FittedList : public QListView
{
public:
    explicit FittedList(QWidget *parent)
        : QListView(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // AdjustToContents makes the list's size hint come from viewportSizeHint() below, and the
        // fixed vertical policy then holds the layout to that height. With scroll bars off, a
        // shorter list would have rows nobody can scroll to.
        setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setResizeMode(QListView::Adjust);
        setSelectionMode(QAbstractItemView::NoSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setMouseTracking(true);
        setAttribute(Qt::WA_Hover);
        viewport()->setAttribute(Qt::WA_Hover);
        viewport()->setAutoFillBackground(false);
        setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
        setFocusPolicy(Qt::StrongFocus);
    }
    // The rows' own layout measures each row once; asking the delegate again here would measure
    // a thousand wrapped rows once more for every size query.
    QSize viewportSizeHint() const override
    {
        if (!model() || model()->rowCount() == 0)
            return {0, 0};
        // Changes in the model only schedule a layout, so contentsSize() may still describe the
        // old rows. Running the pending layout first makes the height current. The call isn't
        // const, hence the cast.
        const_cast<FittedList *>(this)->executeDelayedItemsLayout();
        return {viewport()->width(), contentsSize().height()};
    }
    // The width may shrink to 0, but the height stays that of all rows, so a layout short of room
    // can't squash the list.
    QSize minimumSizeHint() const override { return {0, viewportSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // Only a change of width asks for new geometry. Reacting to height as well would answer
        // the very resize that the list's own size hint brought about.
        const int before = viewport()->width();
        QListView::resizeEvent(event);
        // Wrapped details take another height at another width.
        if (viewport()->width() != before)
            updateGeometry();
    }
};

} // namespace

// Empty picker and sheet arguments select the built-in file dialog and creation sheet, so a caller
// can put others in their place. The two list models are built from m_model's sphere, which means
// m_model has to be initialised before them. All three are children of the view.
SphereSettingsView::SphereSettingsView(SphereSettingsModel::Parts parts, QWidget *parent, PicturePicker picker,
                                       SheetMaker sheet)
    : QWidget(parent)
    , m_model(new SphereSettingsModel(std::move(parts), this))
    , m_picker(picker ? std::move(picker) : PicturePicker(&CreateSphereSheet::pickWithFileDialog))
    , m_sheetMaker(std::move(sheet))
    , m_members(new SphereMemberListModel(m_model->sphere(), this))
    , m_invitations(new SphereInvitationListModel(m_model->sphere(), this))
{
    if (!m_sheetMaker) {
        m_sheetMaker = [](QWidget *parent, SphereModel::RunnerSource runner, std::function<void()> done,
                          std::function<void()> close) -> QDialog * {
            // The creation model reports a string when it is done. Nobody here needs it, so the
            // adapter drops it and calls the plain callback.
            auto model = CreateSphereModel::make(std::move(runner), [done](const QString &) { done(); });
            auto *made = new CreateSphereSheet(std::move(model), std::move(close), parent);
            made->setAttribute(Qt::WA_DeleteOnClose);
            made->open();
            return made;
        };
    }
    // build() comes before the connections and the first refresh(), because refresh() uses the
    // widgets without checking that they exist. That first call is needed too: the signals report
    // only later changes.
    build();
    connect(m_model, &SphereSettingsModel::changed, this, &SphereSettingsView::refresh);
    connect(&SphereTile::changes(), &SphereTile::changed, this, &SphereSettingsView::refresh);
    connect(&m_model->sphere(), &SphereModel::busyChanged, this, &SphereSettingsView::followBusy);
    refresh();
}

SphereSettingsView::~SphereSettingsView()
{
    // The dialogs close with the page; their answers go nowhere.
    for (QDialog *dialog : std::initializer_list<QDialog *>{m_claimBox, m_compareBox, m_leaveBox, m_deleteBox})
        if (dialog)
            dialog->disconnect(this);
}

// Null for a kind that build() made no group for.
SetGroup *SphereSettingsView::group(Group group) const { return m_groups.value(group); }

// Creates the widgets and their connections, once. Groups stand on the page in the order they are
// added here, whichever of them refresh() shows. Many rows start without words, because refresh()
// fills in what depends on the model.
void SphereSettingsView::build()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto addGroup = [&](Group kind) {
        auto *made = new SetGroup(std::nullopt, std::nullopt, this);
        m_groups.insert(kind, made);
        column->addWidget(made);
        return made;
    };
    // A local copy, so the lambdas below capture the model alone. Where the model is also the
    // connection's context, Qt drops the connection when the model goes.
    SphereSettingsModel *model = m_model;

    // ---- A runner without a workspace ----
    addGroup(Group::unavailable)
        ->addRow(new SetRow(tr("This runner has no Talvosphere"), nullptr,
                            tr("The runner Talvo follows doesn't offer a Talvosphere. Once an update of it does, "
                               "you can join or create one here.")));

    // ---- Removed ----
    m_leaveRemoved = makeButton(QStringLiteral("leaveRemoved"), this, true);
    connect(m_leaveRemoved, &QPushButton::clicked, model, &SphereSettingsModel::leaveRemoved);
    addGroup(Group::removed)->addRow(new SetRow({}, m_leaveRemoved));

    // ---- The invitation's card ----
    SetGroup *invite = addGroup(Group::invite);
    m_headline = new SetRow({}, nullptr, QString());
    m_headline->setLabelColor(Palette::text);
    invite->addRow(m_headline);
    m_domain = new SetRow({}, nullptr, QString());
    m_domain->setLabelColor(Palette::text);
    invite->addRow(m_domain);
    m_inviteServer = new SetCode({}, this);
    // The host comes out of an invitation, so it is shown as written and never read as markup.
    m_inviteServer->setTextFormat(Qt::PlainText);
    invite->addRow(new SetRow(tr("Server"), m_inviteServer));
    m_trustRow = new QWidget(this);
    auto *trust = new QVBoxLayout(m_trustRow);
    trust->setContentsMargins(Metrics::setRowInsets);
    trust->setSpacing(Metrics::setLabelGap);
    m_trust = new QCheckBox(m_trustRow);
    m_trust->setObjectName(QStringLiteral("trust"));
    QPalette words = m_trust->palette();
    words.setColor(QPalette::WindowText, Palette::text);
    m_trust->setPalette(words);
    m_trust->setFont(fontFor(FontRole::reading));
    trust->addWidget(m_trust);
    m_warning = new SetAbout({}, Palette::textTertiary, m_trustRow);
    trust->addWidget(m_warning);
    invite->addRow(m_trustRow);
    // clicked, not toggled: refresh() calls setChecked(), which emits toggled but not clicked. The
    // model therefore hears of the user's choice only, and not of its own state coming back.
    connect(m_trust, &QCheckBox::clicked, model, &SphereSettingsModel::setTrusted);
    auto *notNow = makeButton(QStringLiteral("notNow"), this);
    setButtonText(notNow, tr("Not now"));
    connect(notNow, &QPushButton::clicked, model, &SphereSettingsModel::dismissInvite);
    m_join = makeButton(QStringLiteral("join"), this);
    connect(m_join, &QPushButton::clicked, model, &SphereSettingsModel::joinInvite);
    invite->addRow(new SetRow({}, buttonPair(notNow, m_join, this)));

    // ---- The link field ----
    SetGroup *join = addGroup(Group::join);
    m_pasted = new SetField(tr("Invite link"), QStringLiteral("https://\u2026/join#\u2026"), false, 320, this);
    connect(m_pasted, &SetField::edited, model, &SphereSettingsModel::setPasted);
    // Return in the field doesn't pass through the Open button, so the button's disabled state
    // can't stop it. The condition that enables the button is asked again here.
    connect(&m_pasted->edit(), &QLineEdit::returnPressed, model, [model] {
        if (model->canOpenPasted())
            model->openPastedLink();
    });
    join->addRow(new SetRow(tr("Invite link"), m_pasted));
    m_open = makeButton(QStringLiteral("open"), this);
    setButtonText(m_open, tr("Open"));
    connect(m_open, &QPushButton::clicked, model, &SphereSettingsModel::openPastedLink);
    join->addRow(new SetRow({}, m_open));

    // ---- Creating ----
    m_create = makeButton(QStringLiteral("create"), this);
    setButtonText(m_create, tr("Create a Talvosphere\u2026"));
    // Only sets the flag. The sheet itself is opened by followDialogs() when a refresh finds
    // creating() true and no sheet yet.
    connect(m_create, &QPushButton::clicked, model, [model] { model->setCreating(true); });
    m_createRow = new SetRow({}, m_create);
    addGroup(Group::create)->addRow(m_createRow);

    // ---- Hosting one's own ----
    SetGroup *host = addGroup(Group::hostOwn);
    auto *deploy = makeButton(QStringLiteral("deploy"), this);
    setButtonText(deploy, tr("Deploy\u2026"));
    connect(deploy, &QPushButton::clicked, model, &SphereSettingsModel::deployOwnServer);
    m_deployRow = new SetRow(tr("Deploy to Cloudflare"), deploy, QString());
    // The address no browser took stands whole on a line of its own, to be selected and copied.
    m_deployAddress = new SetText(this);
    makeSetText(m_deployAddress, fontFor(FontRole::caption), Palette::textSecondary);
    m_deployAddress->setObjectName(QStringLiteral("deployAddress"));
    m_deployAddress->hide();
    m_deployRow->addLine(m_deployAddress);
    host->addRow(m_deployRow);
    m_hostAddress = new SetField(tr("Your Talvosphere's address"), HostOwn::exampleWorker, false, 280, this);
    connect(m_hostAddress, &SetField::edited, model, [model](const QString &text) { model->host().setAddress(text); });
    connect(&m_hostAddress->edit(), &QLineEdit::returnPressed, model, &SphereSettingsModel::checkOwnServer);
    host->addRow(new SetRow(tr("Your Talvosphere's address"), m_hostAddress,
                            tr("Once Cloudflare is done, your Worker's address.")));
    m_check = makeButton(QStringLiteral("check"), this);
    setButtonText(m_check, tr("Check"));
    connect(m_check, &QPushButton::clicked, model, &SphereSettingsModel::checkOwnServer);
    // This row and the "Use it" row below take turns: refresh() shows the check until an address
    // is confirmed, and the question after that.
    m_checkRow = new SetRow({}, m_check);
    host->addRow(m_checkRow);
    auto *notMine = makeButton(QStringLiteral("notMine"), this);
    setButtonText(notMine, tr("Not mine"));
    connect(notMine, &QPushButton::clicked, model, &SphereSettingsModel::notMine);
    auto *useIt = makeButton(QStringLiteral("useIt"), this);
    setButtonText(useIt, tr("Use it"));
    connect(useIt, &QPushButton::clicked, model, &SphereSettingsModel::useOwnServer);
    m_useRow = new SetRow({}, buttonPair(notMine, useIt, this), QString());
    host->addRow(m_useRow);

    // ---- The server's address ----
    SetGroup *server = addGroup(Group::server);
    m_server = new SetField(tr("Talvosphere server"), SphereSettingsModel::serverPrompt(), false, 280, this);
    connect(m_server, &SetField::edited, model, &SphereSettingsModel::setServerText);
    connect(&m_server->edit(), &QLineEdit::returnPressed, model, &SphereSettingsModel::saveServerAddress);
    m_serverRow = new SetRow(tr("Address"), m_server);
    server->addRow(m_serverRow);
    m_save = makeButton(QStringLiteral("save"), this);
    setButtonText(m_save, tr("Save"));
    connect(m_save, &QPushButton::clicked, model, &SphereSettingsModel::saveServerAddress);
    server->addRow(new SetRow({}, m_save));

    // ---- Name and picture ----
    SetGroup *name = addGroup(Group::namePicture);
    auto *avatar = new QWidget(this);
    auto *avatarLayout = new QHBoxLayout(avatar);
    avatarLayout->setContentsMargins(0, 0, 0, 0);
    avatarLayout->setSpacing(8);
    auto *tileButton = new TileButton(avatar);
    tileButton->setObjectName(QStringLiteral("picture"));
    m_tileButton = tileButton;
    connect(tileButton, &QAbstractButton::clicked, this, [this] {
        // The picker may call back long after the click, when the page and its model are gone. The
        // guarded pointer is null by then and the picture is dropped.
        QPointer<SphereSettingsModel> model(m_model);
        m_picker(this, [model](const QImage &image) {
            if (model)
                model->setPicture(image);
        });
    });
    // The same tile without a button's behaviour, for those who may not change it. refresh() shows
    // one of the two, depending on editable().
    m_tile = new SphereTileView({}, 40, avatar);
    m_removePicture = makeButton(QStringLiteral("removePicture"), avatar, true);
    setButtonText(m_removePicture, tr("Remove"));
    connect(m_removePicture, &QPushButton::clicked, model, &SphereSettingsModel::removePicture);
    avatarLayout->addWidget(tileButton);
    avatarLayout->addWidget(m_tile);
    avatarLayout->addWidget(m_removePicture);
    m_avatarRow = new SetRow(tr("Avatar"), avatar, QString());
    name->addRow(m_avatarRow);
    auto *nameControl = new QWidget(this);
    auto *nameLayout = new QHBoxLayout(nameControl);
    nameLayout->setContentsMargins(0, 0, 0, 0);
    // The field and the plain text share one control in the same way as the two tiles: the field
    // where the name is editable, the text where it is not.
    m_name = new SetField(tr("Name"), {}, false, 220, nameControl);
    connect(m_name, &SetField::edited, model, &SphereSettingsModel::setNameText);
    connect(&m_name->edit(), &QLineEdit::returnPressed, model, &SphereSettingsModel::saveName);
    m_nameText = new SetText(nameControl);
    makeSetText(m_nameText, systemFont(14), Palette::textSecondary);
    nameLayout->addWidget(m_name);
    nameLayout->addWidget(m_nameText);
    m_nameRow = new SetRow(tr("Name"), nameControl, QString());
    name->addRow(m_nameRow);
    m_urlRow = new SetRow(tr("Talvosphere URL"), nullptr, QString());
    m_urlRow->setLabelColor(Palette::text);
    name->addRow(m_urlRow);

    // ---- Members ----
    SetGroup *members = addGroup(Group::members);
    auto *role = new QWidget(this);
    auto *roleLayout = new QHBoxLayout(role);
    roleLayout->setContentsMargins(0, 0, 0, 0);
    m_ownFace = new SetText(role);
    makeSetText(m_ownFace, fontFor(FontRole::body), Palette::textTertiary);
    m_ownMenu = makeButton(QStringLiteral("ownRole"), role);
    // The menu is built at each click from the role as it stands then. Without a membership the
    // owner is empty, and without an item there is no change to offer, so no menu opens.
    connect(m_ownMenu, &QPushButton::clicked, this, [this] {
        const std::optional<SphereMembership> &membership = m_model->sphere().membership();
        const QString owner = membership ? membership->owner : QString();
        const SphereSettingsModel::Role now = m_model->role(owner, true);
        if (!now.item)
            return;
        auto *menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<SphereSettingsModel> model(m_model);
        // popup() returns at once, so the action outlives this function and holds copies. Taking
        // makesAdmin now also means that the action does what its words said, even if the role
        // changes while the menu is open.
        menu->addAction(literalMnemonic(*now.item), this, [model, owner, on = now.makesAdmin] {
            if (model)
                model->changeRole(owner, on);
        });
        // The button's bottom left corner in screen coordinates, so the menu drops down from it.
        menu->popup(m_ownMenu->mapToGlobal(QPoint(0, m_ownMenu->height())));
    });
    roleLayout->addWidget(m_ownFace);
    roleLayout->addWidget(m_ownMenu);
    m_ownRow = new SetRow({}, role, QString());
    // This Talvo's key as each member's key shows: a line of its own in the mono face, broken
    // anywhere, never after a "-" as if hyphenated.
    m_ownKey = new TextBlock(m_ownRow);
    m_ownKey->setFont(fontFor(FontRole::code));
    m_ownKey->setColor(Palette::textSecondary);
    m_ownKey->setWordWrapMode(QTextOption::WrapAnywhere);
    m_ownKey->setSelectable(true);
    m_ownKey->setAccessibleName(tr("Your key"));
    m_ownRow->addLine(m_ownKey);
    members->addRow(m_ownRow);
    m_membersLoading = new SetRow(tr("Loading members\u2026"), nullptr);
    m_membersLoading->setLabelColor(Palette::textTertiary);
    members->addRow(m_membersLoading);
    // Sets up either list. The view takes ownership of neither its model nor its delegate, so the
    // delegate, made without a parent, is given to the list, while the source already belongs to
    // the page. The event filter brings key presses to eventFilter(), and acted brings what is
    // clicked in a row to rowAction(), together with the list it came from.
    const auto addList = [&](QAbstractItemModel *source, SphereRowDelegate *delegate, const QString &name) {
        auto *list = new FittedList(this);
        list->setModel(source);
        delegate->setParent(list);
        list->setItemDelegate(delegate);
        list->setAccessibleName(name);
        list->installEventFilter(this);
        connect(delegate, &SphereRowDelegate::acted, this,
                [this, list](const QModelIndex &index, const QString &action, const QPoint &at) {
                    rowAction(list, index, action, at);
                });
        // As tall as its rows, whichever way they changed.
        const auto fit = [list] { list->updateGeometry(); };
        connect(source, &QAbstractItemModel::rowsInserted, list, fit);
        connect(source, &QAbstractItemModel::rowsRemoved, list, fit);
        connect(source, &QAbstractItemModel::modelReset, list, fit);
        connect(source, &QAbstractItemModel::dataChanged, list, fit);
        members->addRow(list);
        return list;
    };
    // Both lists go into the members' group after the user's own row and the loading line, with
    // open invitations last.
    m_memberList = addList(m_members, new SphereMemberDelegate, tr("Members"));
    m_invitationList = addList(m_invitations, new SphereInvitationDelegate, tr("Open invitations"));

    // ---- Deleting and leaving ----
    m_delete = makeButton(QStringLiteral("delete"), this, true);
    setButtonText(m_delete, tr("Delete"));
    connect(m_delete, &QPushButton::clicked, model, &SphereSettingsModel::startDelete);
    m_deleteRow = new SetRow(tr("Delete Talvosphere"), m_delete, QString());
    addGroup(Group::deleteSphere)->addRow(m_deleteRow);
    m_leave = makeButton(QStringLiteral("leave"), this, true);
    connect(m_leave, &QPushButton::clicked, model, &SphereSettingsModel::startLeave);
    m_leaveRow = new SetRow({}, m_leave, QString());
    addGroup(Group::leave)->addRow(m_leaveRow);
    // Below the groups, not inside them: a page taller than its groups leaves the room empty.
    column->addStretch(1);
}

// Copies the model's whole state into the page, whatever it was that changed. Running it again
// with the same state must do no harm, which is why texts being edited are compared before they
// are set. Nothing is read back from the widgets into the model.
void SphereSettingsView::refresh()
{
    const SphereSettingsModel &model = *m_model;
    const SphereModel &sphere = model.sphere();
    const QList<Group> shown = model.groups();
    for (auto it = m_groups.cbegin(); it != m_groups.cend(); ++it) {
        const bool visible = shown.contains(it.key());
        it.value()->setVisible(visible);
        // A hidden group keeps its last title, footer and problem. The rows further down are
        // filled in regardless of whether their group shows.
        if (!visible)
            continue;
        it.value()->setTitle(model.title(it.key()));
        it.value()->setFooter(model.footer(it.key()));
        it.value()->setProblem(model.problem(it.key()));
    }
    const QString name = model.shownName();

    // Not joined
    setButtonText(m_leaveRemoved, tr("Leave %1").arg(model.removedName()));
    // Without an invitation the card's rows keep their last words. The loop above has already
    // settled whether the card shows.
    if (const std::optional<InviteLink> &invite = model.invite()) {
        m_headline->setLabel(model.inviteHeadline());
        m_headline->setAbout(model.inviteAbout());
        m_domain->setVisible(invite->domain.has_value());
        m_domain->setLabel(model.inviteDomainLabel().value_or(QString()));
        m_domain->setAbout(model.inviteDomainAbout());
        m_inviteServer->setText(model.inviteHost());
        const std::optional<QString> warning = invite->serverWarning();
        // The checkbox appears only with a warning to go with it. Whether the tick is needed for
        // joining is left to canJoin().
        m_trustRow->setVisible(warning.has_value());
        m_trust->setText(literalMnemonic(tr("I trust %1").arg(model.inviteHost())));
        m_trust->setChecked(model.trusted());
        m_warning->setText(warning.value_or(QString()));
        setButtonText(m_join, tr("Join %1").arg(invite->name));
        m_join->setEnabled(model.canJoin());
    }
    setFieldText(m_pasted, model.pasted());
    m_open->setEnabled(model.canOpenPasted());
    m_createRow->setAbout(model.createHint());
    m_create->setEnabled(model.canCreate());
    const HostOwn &host = model.host();
    // Disables the card with everything in it while the host is busy. The Check button's own flag,
    // set below, is separate: a widget disabled for itself stays so when its parent is enabled
    // again.
    m_groups.value(Group::hostOwn)->card().setEnabled(!host.busy());
    m_deployRow->setAbout(model.deployAbout());
    const std::optional<QString> deployAddress = model.deployAddress();
    m_deployAddress->setText(deployAddress.value_or(QString()));
    m_deployAddress->setVisible(deployAddress.has_value());
    setFieldText(m_hostAddress, host.address());
    const std::optional<QString> confirmed = model.confirmedHost();
    m_checkRow->setVisible(!confirmed);
    // An empty address leaves nothing to check.
    m_check->setEnabled(!host.address().isEmpty());
    m_useRow->setVisible(confirmed.has_value());
    if (confirmed) {
        m_useRow->setLabel(literalMnemonic(tr("Use %1?").arg(*confirmed)));
        m_useRow->setAbout(model.useAbout());
    }
    setFieldText(m_server, model.serverText());
    m_serverRow->setAbout(model.serverInUse());
    m_save->setEnabled(model.canSaveServer());

    // Joined
    const bool editable = model.editable();
    // The cast holds because build() stores nothing but a TileButton in this pointer.
    static_cast<TileButton *>(m_tileButton)->setName(name);
    m_tileButton->setVisible(editable);
    m_tile->setName(name);
    m_tile->setVisible(!editable);
    // Two conditions: the user may edit, and there is a picture to remove.
    m_removePicture->setVisible(editable && !sharedSphereLogo().isNull());
    m_avatarRow->setAbout(model.avatarAbout());
    m_name->setVisible(editable);
    m_nameText->setVisible(!editable);
    m_nameText->setText(name);
    // The placeholder shows the name in use, while the field's text is the model's edited value.
    // An emptied field therefore still tells what the workspace is called.
    m_name->edit().setPlaceholderText(name);
    setFieldText(m_name, model.nameText());
    m_nameRow->setAbout(model.saved() ? std::optional<QString>(tr("Saved")) : std::nullopt);
    const std::optional<QString> label = sphere.serverLabel();
    m_urlRow->setVisible(label.has_value());
    m_urlRow->setAbout(label);

    m_ownRow->setLabel(literalMnemonic(model.ownLabel()));
    const QString own = model.ownAbout();
    m_ownRow->setAbout(own.isEmpty() ? std::nullopt : std::optional<QString>(own));
    const QString key = sphere.ownFingerprint().value_or(QString());
    // The key can be selected for copying and refresh() may run at that moment, so the text is
    // replaced only when it differs.
    if (m_ownKey->toPlainText() != key)
        m_ownKey->setText(key);
    m_ownKey->setVisible(!key.isEmpty());
    const QString owner = sphere.membership() ? sphere.membership()->owner : QString();
    const SphereSettingsModel::Role role = model.role(owner, true);
    m_ownFace->setText(role.face);
    // Either the plain label or the menu button shows the role, never both: the button when there
    // is a change to offer. Its words are the same face with a small arrow, so "Member" would read
    // "Member ▾".
    m_ownFace->setVisible(!role.item);
    m_ownMenu->setVisible(role.item.has_value());
    setButtonText(m_ownMenu, role.face + QStringLiteral(" \u25be"));
    m_membersLoading->setVisible(model.membersLoading());
    // An empty list is hidden outright. Visibility is decided here alone, as the models' signals
    // connected in build() only adjust the height.
    m_memberList->setVisible(m_members->rowCount() > 0);
    m_invitationList->setVisible(m_invitations->rowCount() > 0);

    m_deleteRow->setAbout(model.deleteAbout());
    m_delete->setEnabled(model.canDelete());
    m_leaveRow->setLabel(literalMnemonic(model.leaveLabel()));
    m_leaveRow->setAbout(model.leaveAbout());
    setButtonText(m_leave, model.leaveButton());

    // Runs last, so that a dialog opens over a page that already shows the new state.
    followDialogs();
}

// Disables the page while the workspace is busy and enables it afterwards, carrying the keyboard
// focus across. Disabling a widget takes its focus away, so the focus has to be noted before
// setEnabled(false).
void SphereSettingsView::followBusy()
{
    const bool busy = m_model->sphere().busy();
    // The page already matches. A second busy signal while it is disabled must not get further, or
    // it would replace the remembered widget with whatever has the focus by then.
    if (busy == !isEnabled())
        return;
    if (busy) {
        // The page's own last focus, also when a menu of the page held the keyboard a moment.
        QWidget *focus = QApplication::focusWidget();
        // A menu is a window of its own, and isAncestorOf() doesn't look past a window. With a
        // menu in focus the page's own focusWidget() is taken instead.
        if (!focus || !isAncestorOf(focus))
            focus = focusWidget();
        m_focus = focus && isAncestorOf(focus) ? focus : nullptr;
        setEnabled(false);
        return;
    }
    setEnabled(true);
    // The page is enabled first, because a child of a disabled parent reports itself disabled and
    // would fail this test. A widget that was hidden or disabled in the meantime doesn't get the
    // focus back.
    if (m_focus && m_focus->isVisible() && m_focus->isEnabled())
        handFocusQuietly(*m_focus);
    m_focus = nullptr;
}

// Brings the dialogs in line with the model's flags. A flag without a dialog opens one, and a
// dialog still visible without its flag is rejected. The pointer to an open dialog keeps the next
// refresh() from opening a second. Answers go back through guarded pointers, since a dialog can
// report after the model is gone.
void SphereSettingsView::followDialogs()
{
    SphereSettingsModel *model = m_model;
    QPointer<SphereSettingsModel> alive(model);
    if (model->claiming() && !m_claimBox)
        m_claimBox = openClaimAlert(this, model->claimTitle(), model->claimMessage(), [alive](bool claim) {
            if (alive)
                alive->endClaim(claim);
        });
    else if (!model->claiming() && m_claimBox && m_claimBox->isVisible())
        m_claimBox->reject();

    // Same pattern, with two ways out: a match accepts the new key, and anything else cancels the
    // comparison.
    if (model->comparing() && !m_compareBox)
        m_compareBox = openCompareDialog(this, model->compareTitle(), model->compareMessage(), [alive](bool matches) {
            if (!alive)
                return;
            if (matches)
                alive->acceptComparedKey();
            else
                alive->cancelCompare();
        });
    else if (!model->comparing() && m_compareBox && m_compareBox->isVisible())
        m_compareBox->reject();

    if (model->leaving() && !m_leaveBox)
        m_leaveBox = openLeaveDialog(this, model->leaveTitle(), model->leaveMessage(), model->leaveButton(),
                                     [alive](bool leave) {
                                         if (alive)
                                             alive->endLeave(leave);
                                     });
    else if (!model->leaving() && m_leaveBox && m_leaveBox->isVisible())
        m_leaveBox->reject();

    // The answer here is the typed text, or nothing, and it is passed on unjudged. Whether it is
    // the right text is for endDelete() to decide.
    if (model->deleting() && !m_deleteBox)
        m_deleteBox = SphereDeleteDialog::openOver(this, model->deleteTitle(), model->deleteMessage(),
                                                   model->deletePlaceholder(),
                                                   [alive](const std::optional<QString> &typed) {
                                                       if (alive)
                                                           alive->endDelete(typed);
                                                   });
    else if (!model->deleting() && m_deleteBox && m_deleteBox->isVisible())
        m_deleteBox->reject();

    // The sheet has two ways to report: created() on success, and setCreating(false) when it asks
    // to be closed. The finished signal covers a sheet that is dismissed by other means. A maker
    // may return null, in which case there is nothing to connect.
    if (model->creating() && !m_sheet) {
        m_sheet = m_sheetMaker(
            this, model->runner(),
            [alive] {
                if (alive)
                    alive->created();
            },
            [alive] {
                if (alive)
                    alive->setCreating(false);
            });
        if (m_sheet)
            connect(m_sheet, &QDialog::finished, model, [alive] {
                if (alive)
                    alive->setCreating(false);
            });
    } else if (!model->creating() && m_sheet) {
        // The model has already ended the creation, so the sheet goes silently. m_sheet is cleared
        // first, so a nested call doesn't find the sheet again, and the connection to the model is
        // cut before hiding. Hiding isn't closing, so WA_DeleteOnClose doesn't apply and
        // deleteLater() is needed.
        QDialog *sheet = m_sheet;
        m_sheet = nullptr;
        sheet->disconnect(model);
        sheet->hide();
        sheet->deleteLater();
    }
}

// Builds the menu of one row and leaves showing it to the caller, who must expect it to be empty.
// Ids and roles are copied out of the index at once, because the row may be gone by the time an
// action is chosen.
QMenu *SphereSettingsView::rowMenu(QListView *list, const QModelIndex &index)
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<SphereSettingsModel> model(m_model);
    if (list == m_memberList) {
        const QString talvi = index.data(SphereMemberListModel::TalviRole).toString();
        const QString owner = index.data(SphereMemberListModel::OwnerRole).toString();
        const QVariant item = index.data(SphereMemberListModel::RoleItemRole);
        // A changed key comes before the role: such a member is offered the comparison and no role
        // change. With a removable member that gives "Compare new key" and "Remove"; with neither
        // a changed key, a role item nor the right to remove, the menu stays empty.
        if (index.data(SphereMemberListModel::ChangedKeyRole).isValid()) {
            menu->addAction(tr("Compare new key"), this, [model, talvi] {
                if (model)
                    model->compare(talvi);
            });
        } else if (item.isValid()) {
            menu->addAction(literalMnemonic(item.toString()), this,
                            [model, owner, on = index.data(SphereMemberListModel::MakesAdminRole).toBool()] {
                                if (model)
                                    model->changeRole(owner, on);
                            });
        }
        if (index.data(SphereMemberListModel::RemovableRole).toBool()) {
            menu->addAction(tr("Remove"), this, [model, talvi] {
                if (model)
                    model->removeMember(talvi);
            });
        }
    } else {
        const QString id = index.data(SphereInvitationListModel::IdRole).toString();
        menu->addAction(tr("Cancel invite"), this, [model, id] {
            if (model)
                model->cancelInvitation(id);
        });
    }
    return menu;
}

// Carries out what was clicked in a row. Cancel, compare and remove go straight to the model, and
// an action by any other name does nothing. For a role the menu is placed at `at`, which must be
// in screen coordinates because popup() takes it as it is.
void SphereSettingsView::rowAction(QListView *list, const QModelIndex &index, const QString &action, const QPoint &at)
{
    if (!isEnabled())
        return;
    if (list == m_invitationList) {
        if (action == QLatin1StringView("cancel"))
            m_model->cancelInvitation(index.data(SphereInvitationListModel::IdRole).toString());
        return;
    }
    const QString talvi = index.data(SphereMemberListModel::TalviRole).toString();
    if (action == QLatin1StringView("compare")) {
        m_model->compare(talvi);
    } else if (action == QLatin1StringView("remove")) {
        m_model->removeMember(talvi);
    } else if (action == QLatin1StringView("role")) {
        QMenu *menu = rowMenu(list, index);
        // The role's menu holds the role change alone.
        const QList<QAction *> actions = menu->actions();
        // Keeps the first action, so this relies on rowMenu() adding the role change before
        // "Remove". The loop walks a copy of the list, and removing from the menu doesn't shift
        // its positions: of two actions, the one at 1 goes.
        for (qsizetype i = 1; i < actions.size(); ++i)
            menu->removeAction(actions.at(i));
        menu->popup(at);
    }
}

// Gives the keyboard what the pointer gets from the rows: Return, Enter, Space or the Menu key
// opens the row's whole menu. Other keys fall through, so the arrows still move through the list.
bool SphereSettingsView::eventFilter(QObject *watched, QEvent *event)
{
    auto *list = qobject_cast<QListView *>(watched);
    if (list && (list == m_memberList || list == m_invitationList) && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool opens = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space
            || key->key() == Qt::Key_Menu;
        QModelIndex current = list->currentIndex();
        // A list that has just received the focus may have no current row yet, so the first one is
        // taken.
        if (opens && !current.isValid() && list->model()->rowCount() > 0)
            current = list->model()->index(0, 0);
        if (opens && current.isValid()) {
            QMenu *menu = rowMenu(list, current);
            if (menu->actions().isEmpty()) {
                // The menu never shows, so it never closes and WA_DeleteOnClose wouldn't free it.
                // The key still counts as handled.
                menu->deleteLater();
                return true;
            }
            const QRect row = list->visualRect(current);
            // visualRect() is in the viewport's coordinates, so the viewport does the mapping, and
            // the menu opens just below the row.
            menu->popup(list->viewport()->mapToGlobal(row.bottomLeft()));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Together with hideEvent() this keeps the model active only while the page is on show. Hiding a
// parent counts as well, since Qt sends its visible children a hide event.
void SphereSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_model->setActive(true);
}

void SphereSettingsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_model->setActive(false);
}

} // namespace talvo
