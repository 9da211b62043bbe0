#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace talvo {

class Updater;

// The About page: the version, "Check for Updates…" and the update offer, with the outcome
// of the user's own check shown in place.
class AboutSettingsView : public QWidget
{
    Q_OBJECT
public:
    explicit AboutSettingsView(Updater &updater, QWidget *parent = nullptr);

    QPushButton &checkButton() const { return *m_check; }
    QPushButton &offerButton() const { return *m_offer; }
    QString toldText() const;

private:
    void showOffer();

    Updater &m_updater;
    QPushButton *m_check;
    QPushButton *m_offer;
    QLabel *m_told;
};

} // namespace talvo
