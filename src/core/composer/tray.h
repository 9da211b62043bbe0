#pragma once

#include "core/composer/screenpick.h"
#include "core/records/api/sharing.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace talvo {

// One attached file, written into the attachments folder so that the runner can read it.
struct Attachment
{
    enum class Kind { screenshot, clipboardImage, clipboardText, file };

    Kind kind = Kind::file;
    QString file; // absolute path inside the attachments folder

    // "Screenshot", "Clipboard image", "Clipboard text", or a file's own name.
    QString title() const;

    bool operator==(const Attachment &) const = default;
};

// The composer's attachment tray: files to send with the next message, the computer it
// runs on and the jobs it refers to. The setters tell only of a change. The tray writes
// every attachment as a private file of its folder; the picker and the file chooser come
// from the ui.
class Tray : public QObject
{
    Q_OBJECT
public:
    // The last failure, shown until the next success or send by the box that asked for what
    // was refused, or by every box that shares the tray when none did.
    struct Problem
    {
        enum class Kind { other, screenRecording };
        Kind kind = Kind::other;
        QString text; // for `other`: a whole sentence
        const QObject *asker = nullptr; // compared, never followed

        static Problem other(QString text, const QObject *asker = nullptr)
        {
            return {Kind::other, std::move(text), asker};
        }
        // This session does not let Talvo see the screen.
        static Problem screenRecording(const QObject *asker = nullptr) { return {Kind::screenRecording, {}, asker}; }
        bool operator==(const Problem &) const = default;
    };

    // Lets the user pick a region of the frozen screens; none when they cancel.
    using PickRegion = std::function<QCoro::Task<std::optional<ScreenPick>>(QList<ScreenFrame>)>;
    // How a screen capture gets its picture: the frozen screens, and the user's pick on them.
    struct Screens
    {
        std::function<QCoro::Task<QList<ScreenFrame>>()> freeze;
        std::function<void()> thaw; // after the pick, whatever it was
        PickRegion pick;
    };
    // Asks the user for files; none means the choice was cancelled.
    using ChooseFiles = std::function<QCoro::Task<QList<QString>>()>;

    static constexpr qint64 largestFile = 100LL * 1024 * 1024;
    static constexpr qsizetype longestClipboardText = 4 * 1024 * 1024; // characters
    static constexpr qint64 largestClipboardImage = 64LL * 1024 * 1024; // encoded bytes
    static constexpr qint64 mostClipboardPixels = 100LL * 1000 * 1000;

    // A tray of macAttachmentsFolder(); the first one of a process removes files older than
    // a day and the folder of an older layout.
    explicit Tray(QObject *parent = nullptr);
    // A tray of `folder`, as it is, for tests.
    Tray(QString folder, QObject *parent);
    ~Tray() override;

    const QList<Attachment> &items() const { return m_items; }
    const std::optional<RunnerMac> &place() const { return m_place; }
    const QList<RunnerMac> &macs() const { return m_macs; }
    const QList<RunnerShares::Share> &shares() const { return m_shares; }
    const QList<QString> &tasks() const { return m_tasks; }
    const std::optional<Problem> &problem() const { return m_problem; }
    bool capturing() const { return m_capturing; } // a screen region is being chosen or saved
    const QString &folder() const { return m_folder; }

    void setItems(QList<Attachment> items);
    void setPlace(std::optional<RunnerMac> place);
    void setMacs(QList<RunnerMac> macs);
    void setShares(QList<RunnerShares::Share> shares);
    void setTasks(QList<QString> tasks);
    void setProblem(std::optional<Problem> problem);
    void setCapturing(bool capturing);

    void setScreens(Screens screens) { m_screens = std::move(screens); }
    void setPicker(PickRegion pick) { m_screens.pick = std::move(pick); }
    void setChooseFiles(ChooseFiles choose) { m_chooseFiles = std::move(choose); }

    // `asker`: the box that asked, whose problem a refusal is; none: every box's.
    // Lets the user pick a region of a frozen screen and attaches it as a PNG. One at a time.
    QCoro::Task<> attachScreenshot(const QObject *asker = nullptr);
    // Attaches the clipboard's text, else its image.
    QCoro::Task<> attachClipboard(const QObject *asker = nullptr);
    // Copies the chosen files in, in order, up to the first that fails.
    QCoro::Task<> attachFiles(const QObject *asker = nullptr);
    // Copies these files in as attachFiles() does the chosen ones (files dropped on the box).
    QCoro::Task<> attachPaths(QList<QString> paths, const QObject *asker = nullptr);
    // Drops every item equal to `attachment` and deletes its file.
    void remove(const Attachment &attachment);

    // The line added to a message that carries attachments; none without.
    std::optional<QString> attachmentNote() const;
    QList<QString> attachmentPaths() const;

    // Removes what is older than a day from `folder` (links themselves, never their targets)
    // and `oldFolder` whole; a folder that is a link or another user's is left alone.
    static void clean(const QString &folder, const QString &oldFolder, const QDateTime &now);

Q_SIGNALS:
    void itemsChanged();
    void placeChanged();
    void macsChanged();
    void sharesChanged();
    void tasksChanged();
    void problemChanged();
    void capturingChanged();

private:
    // Writes `bytes` as a new private file of the folder and attaches it.
    QCoro::Task<> save(QByteArray bytes, Attachment::Kind kind, QString extension);
    QCoro::Task<> saveImage(QImage image, Attachment::Kind kind);
    QCoro::Task<> captureScreens(const QObject *asker);

    QString m_folder;
    QList<Attachment> m_items;
    std::optional<RunnerMac> m_place;
    QList<RunnerMac> m_macs;
    QList<RunnerShares::Share> m_shares;
    QList<QString> m_tasks;
    std::optional<Problem> m_problem;
    bool m_capturing = false;
    Screens m_screens;
    ChooseFiles m_chooseFiles;
};

} // namespace talvo
