#pragma once

// The "Your name and picture" sheet: the user's name for the member card and a picture that
// stays on this computer. The edits stay in the sheet until Save hands them to the profile.

#include "ui/pages/workspace/sheetparts.h"

#include <QImage>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QMimeData;

namespace talvo {

class PictureBadge;
class PersonPicture;
class Profile;

class ProfileSheet : public WorkspaceSheet
{
    Q_OBJECT
public:
    static constexpr int sheetWidth = 420;
    static constexpr int nameLimit = 40; // characters as the user sees them
    static constexpr int pictureSize = 64;

    // Asks the user for a picture and hands it to the callback; the default opens the
    // system's file dialog for image files.
    using PicturePicker = std::function<void(QWidget *parent, std::function<void(QImage)> picked)>;

    ProfileSheet(Profile &profile, std::function<void()> close, QWidget *parent = nullptr, PicturePicker picker = {});

    // The name the picture's initials and colour are drawn from: the typed one, trimmed, else
    // the user's full name from the system.
    QString shownName() const;
    const std::optional<QImage> &image() const { return m_image; }
    const std::optional<QString> &problem() const { return m_problem; }

    void chooseImage();
    // The clipboard's picture (an image, or a file of one); without one, a sentence. It is
    // decoded and read on a thread of its own; a later choice wins over it.
    void pasteImage(const QMimeData *data);
    bool isPasting() const { return m_pasting; }
    // Pasted pictures of every sheet still being read: one that a choice overtook, or whose
    // sheet closed, goes on to its end and is dropped there.
    static int picturesBeingRead();
    void removePicture();
    // Hands the name and the picture to the profile and closes; a failure stays in the sheet.
    void save();

    QLineEdit *nameField() const { return m_name; }
    QAbstractButton *pictureButton() const { return m_pictureButton; }
    PictureBadge *badge() const { return m_badge; }
    QLabel *problemLabel() const { return m_problemLabel; }
    CapsuleButton *saveButton() const { return m_save; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void nameEdited(const QString &text);
    void pasted(quint64 turn, std::optional<QImage> image);
    void setImage(std::optional<QImage> image);
    void setProblem(std::optional<QString> problem);
    void refresh();
    void showPictureMenu(const QPoint &at);

    Profile &m_profile;
    std::function<void()> m_close;
    PicturePicker m_picker;
    std::optional<QImage> m_image;
    std::optional<QString> m_problem;
    quint64 m_pictureTurn = 0; // counts the picture's changes and pastes
    bool m_pasting = false;
    QAbstractButton *m_pictureButton;
    PersonPicture *m_picture;
    PictureBadge *m_badge;
    QLineEdit *m_name;
    QLabel *m_problemLabel;
    CapsuleButton *m_save;
};

} // namespace talvo
