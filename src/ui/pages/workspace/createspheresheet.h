#pragma once

// The sheet in which the user creates a workspace and becomes its admin: its name, its
// address on the workspace server (asked about while typing), a logo, invitations by e-mail
// and, for a company address, the offer to let its whole domain join.

#include "ui/pages/workspace/sheetparts.h"

#include <QImage>

#include <memory>

class QLabel;
class QLineEdit;

namespace talvo {

class CreateSphereModel;
class EmailTags;
class ModalField;
class SetSwitch;
class SphereTileView;

class CreateSphereSheet : public WorkspaceSheet
{
    Q_OBJECT
public:
    // Asks the user for a picture and hands it to the callback; the default opens the
    // system's file dialog for image files.
    using LogoPicker = std::function<void(QWidget *parent, std::function<void(QImage)> picked)>;

    CreateSphereSheet(std::shared_ptr<CreateSphereModel> model, std::function<void()> close, QWidget *parent = nullptr,
                      LogoPicker picker = {});

    CreateSphereModel &model() const { return *m_model; }
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *slugField() const { return m_slug; }
    EmailTags *tags() const { return m_tags; }
    CapsuleButton *createButton() const { return m_create; }
    QLabel *statusLabel() const { return m_status; }
    QAbstractButton *logoButton() const { return m_logoButton; }
    QAbstractButton *badgeButton() const { return m_badge; }

    static void pickWithFileDialog(QWidget *parent, std::function<void(QImage)> picked);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();

    std::shared_ptr<CreateSphereModel> m_model;
    LogoPicker m_picker;
    QAbstractButton *m_logoButton;
    SphereTileView *m_tile;
    QAbstractButton *m_badge;
    QLineEdit *m_name;
    ModalField *m_slugFrame;
    QLineEdit *m_slug;
    QLabel *m_host;
    QLabel *m_status;
    EmailTags *m_tags;
    QWidget *m_domainRow;
    QLabel *m_domainLabel;
    SetSwitch *m_domainSwitch;
    QLabel *m_problem;
    CapsuleButton *m_create;
};

} // namespace talvo
