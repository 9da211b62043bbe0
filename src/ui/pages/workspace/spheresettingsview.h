#pragma once

// The workspace settings page: join, create or host a workspace while this Talvo is in none;
// once joined, its name and picture, its members and invitations, and the way out. A column of
// settings groups made once: which show follows the model, and their words change in place, so
// what the user types survives every refresh. The whole page is disabled while an action runs.

#include "core/sphere/spheresettingsmodel.h"
#include "ui/pages/workspace/spheredialogs.h"

#include <QDialog>
#include <QMap>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QListView;
class QMenu;
class QPushButton;

namespace talvo {

class SetCode;
class SetField;
class SetGroup;
class SetRow;
class SphereInvitationListModel;
class SphereMemberListModel;
class SphereTileView;
class TextBlock;

class SphereSettingsView : public QWidget
{
    Q_OBJECT
public:
    // Asks for a picture and hands it on; the default opens the file dialog on image types.
    using PicturePicker = std::function<void(QWidget *parent, std::function<void(QImage)> picked)>;
    // Makes and opens the create sheet; `done` after a workspace was made, `close` otherwise.
    using SheetMaker = std::function<QDialog *(QWidget *parent, SphereModel::RunnerSource runner,
                                               std::function<void()> done, std::function<void()> close)>;

    explicit SphereSettingsView(SphereSettingsModel::Parts parts, QWidget *parent = nullptr, PicturePicker picker = {},
                                SheetMaker sheet = {});
    ~SphereSettingsView() override;

    SphereSettingsModel &model() const { return *m_model; }
    SetGroup *group(SphereSettingsModel::Group group) const;
    SphereMemberListModel &members() const { return *m_members; }
    SphereInvitationListModel &invitations() const { return *m_invitations; }
    QListView *memberList() const { return m_memberList; }
    SetRow *membersLoadingRow() const { return m_membersLoading; }
    TextBlock *ownKey() const { return m_ownKey; }
    QListView *invitationList() const { return m_invitationList; }
    SetField *pastedField() const { return m_pasted; }
    SetField *serverField() const { return m_server; }
    SetRow *serverRow() const { return m_serverRow; }
    SetField *hostField() const { return m_hostAddress; }
    SetField *nameField() const { return m_name; }
    QCheckBox *trustBox() const { return m_trust; }
    QDialog *sheet() const { return m_sheet; }
    QMessageBox *claimAlert() const { return m_claimBox; }
    QMessageBox *compareDialog() const { return m_compareBox; }
    QMessageBox *leaveDialog() const { return m_leaveBox; }
    SphereDeleteDialog *deleteDialog() const { return m_deleteBox; }

    // The actions of a row, as its keyboard menu lists them; made for the row's ids, so a
    // list that changes under an open menu acts on the row it was made for.
    QMenu *rowMenu(QListView *list, const QModelIndex &index);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void refresh();
    void followBusy();
    void followDialogs();
    void rowAction(QListView *list, const QModelIndex &index, const QString &action, const QPoint &at);

    SphereSettingsModel *m_model;
    PicturePicker m_picker;
    SheetMaker m_sheetMaker;
    SphereMemberListModel *m_members;
    SphereInvitationListModel *m_invitations;
    QMap<SphereSettingsModel::Group, SetGroup *> m_groups;
    QPointer<QWidget> m_focus; // where the focus was when the page turned busy

    // Not joined
    QPushButton *m_leaveRemoved = nullptr;
    SetRow *m_headline = nullptr;
    SetRow *m_domain = nullptr;
    SetCode *m_inviteServer = nullptr;
    QWidget *m_trustRow = nullptr;
    QCheckBox *m_trust = nullptr;
    QLabel *m_warning = nullptr;
    QPushButton *m_join = nullptr;
    SetField *m_pasted = nullptr;
    QPushButton *m_open = nullptr;
    SetRow *m_createRow = nullptr;
    QPushButton *m_create = nullptr;
    SetRow *m_deployRow = nullptr;
    QLabel *m_deployAddress = nullptr;
    SetField *m_hostAddress = nullptr;
    SetRow *m_checkRow = nullptr;
    QPushButton *m_check = nullptr;
    SetRow *m_useRow = nullptr;
    SetField *m_server = nullptr;
    SetRow *m_serverRow = nullptr;
    QPushButton *m_save = nullptr;
    // Joined
    SetRow *m_avatarRow = nullptr;
    QWidget *m_tileButton = nullptr;
    SphereTileView *m_tile = nullptr;
    QPushButton *m_removePicture = nullptr;
    SetRow *m_nameRow = nullptr;
    SetField *m_name = nullptr;
    QLabel *m_nameText = nullptr;
    SetRow *m_urlRow = nullptr;
    SetRow *m_ownRow = nullptr;
    SetRow *m_membersLoading = nullptr;
    QLabel *m_ownFace = nullptr;
    TextBlock *m_ownKey = nullptr;
    QPushButton *m_ownMenu = nullptr;
    QListView *m_memberList = nullptr;
    QListView *m_invitationList = nullptr;
    SetRow *m_deleteRow = nullptr;
    QPushButton *m_delete = nullptr;
    SetRow *m_leaveRow = nullptr;
    QPushButton *m_leave = nullptr;

    QPointer<QDialog> m_sheet;
    QPointer<QMessageBox> m_claimBox;
    QPointer<QMessageBox> m_compareBox;
    QPointer<QMessageBox> m_leaveBox;
    QPointer<SphereDeleteDialog> m_deleteBox;
};

// A workspace or member name on a button, in a menu or in a row's label: its "&" shown, not
// taken as a shortcut.
QString literalMnemonic(QString text);

} // namespace talvo
