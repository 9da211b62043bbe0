#pragma once

// Pairing a phone with the runner on this computer: how a phone would arrive, the invitation
// as a QR code, and the phones already paired, each with "Revoke". The page reads its model
// and changes its rows in place; it never rebuilds itself.

#include "core/app/chatstate.h"
#include "core/platform/cancellation.h"
#include "core/remote/pairing/pairingroute.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QListView;
class QModelIndex;
class QPushButton;

namespace talvo {

class FeedStore;
class PairedDeviceDelegate;
class PairedDeviceListModel;
class PairingPage;
class QrCodeView;
class SetGroup;
class SetRow;
class Spotlit;

class PairingView : public QWidget
{
    Q_OBJECT
public:
    // `page` outlives the view. `window` opens other settings pages and holds the spotlight;
    // without it, those buttons do nothing. At each switch of runner in `store`, the page
    // forgets the runner before and, while shown, reads the new one.
    PairingView(PairingPage &page, const FeedStore *store, ChatState *window, QWidget *parent = nullptr);
    ~PairingView() override;

    SetGroup &pairGroup() const { return *m_pairGroup; }
    SetGroup &devicesGroup() const { return *m_devicesGroup; }
    QPushButton &inviteButton() const { return *m_invite; }
    QComboBox &routeSelect() const { return *m_routeSelect; }
    QListView &deviceList() const { return *m_list; }
    QrCodeView &qrCode() const { return *m_qr; }
    PairedDeviceListModel &devices() const { return *m_devices; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void fitList();
    void revoke(const QModelIndex &index);
    void setRevokeFocused(bool focused);
    void checkRouteWhileShown();
    void startLoads();
    void runnerSwitched();

    PairingPage &m_page;
    QPointer<ChatState> m_window;
    std::optional<CancellationToken> m_shown; // the loads of this showing
    qint64 m_switches = 0; // the store's count of runner switches, as last seen
    bool m_live = false; // the followed runner answers, as the store last said

    SetGroup *m_pairGroup;
    SetRow *m_invitationRow;
    QrCodeView *m_qr;
    QLabel *m_fallback;
    SetRow *m_noticeRow;
    QPushButton *m_openSphere;
    QPushButton *m_allowRemote;
    QPushButton *m_checkAgain;
    SetRow *m_pairOverRow;
    QComboBox *m_routeSelect;
    QList<PairingRoute> m_offered; // the select's options, in order
    Spotlit *m_routeRow;
    SetRow *m_routeLine;
    QPushButton *m_invite;

    SetGroup *m_devicesGroup;
    PairedDeviceListModel *m_devices;
    PairedDeviceDelegate *m_delegate;
    QListView *m_list;
    SetRow *m_noneYet;
};

} // namespace talvo
