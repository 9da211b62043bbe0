#pragma once

// The composer at the foot of a page: one painted box holding the chips, the editor, the
// attachment menu, the usage gauge and one trailing slot where Stop, Talk and Send take
// turns. It never sends or stops anything itself: it asks its page through signals and
// callbacks, and changes only its text and the tray.

#include "core/composer/boxmetrics.h"
#include "core/composer/boxrules.h"
#include "core/composer/usagerow.h"
#include "core/feed/feedview.h"
#include "core/platform/settings.h"
#include "core/records/job.h"
#include "ui/composer/boxicon.h"

#include <QCoroTask>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

namespace talvo {

class AttachMenu;
class ChipRow;
class ComposerEditor;
class DraftKeeper;
class TaskPicker;
class Tray;
class UsageGauge;
class Voice;

// The trailing slot: one control whose face is Stop, or Talk under Send, the two trading
// places (scaled from 0.4, faded) as the text turns blank or not.
class SendSlotButton : public BoxIcon
{
    Q_OBJECT
public:
    explicit SendSlotButton(QWidget *parent = nullptr);

    const SendSlot &state() const { return m_slot; }
    void setState(const SendSlot &slot);
    // The button that acts now: Stop, Send or Talk; none when nothing is shown.
    const SendSlot::Button *active() const;
    qreal sendPresence() const { return m_presence; }

Q_SIGNALS:
    void stopRequested();
    void talkRequested();
    void sendRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SendSlot m_slot;
    qreal m_presence = 0; // 0: Talk shows, 1: Send shows
    QVariantAnimation m_swap;
};

class MessageBox : public QWidget
{
    Q_OBJECT
public:
    static constexpr int listeningLimitMs = 60'000;
    static constexpr int hintLift = 28;

    explicit MessageBox(Tray &tray, QWidget *parent = nullptr);
    ~MessageBox() override;

    QString text() const;
    void setText(const QString &text);
    void setPlaceholder(const QString &placeholder);
    const QString &placeholder() const { return m_placeholder; }
    void setLabel(const QString &label);
    void setMaximumBoxHeight(int height);
    // Asks for the editor's focus again, as often as called.
    void requestFocus();

    // Escape: `stop` first (true when it stopped something), then `escape`.
    void setOnStop(std::function<bool()> stop);
    void setOnEscape(std::function<void()> escape);
    // With a running turn (`working`), the slot offers Stop, which runs this action: the slot
    // is disabled while it runs and a failure's sentence floats above the box.
    using Action = std::function<QCoro::Task<>()>;
    void setStopTurn(Action stopTurn);
    void setWorking(bool working);
    // The gauge shows while rows are given; they also offer the run-target submenu.
    void setUsage(std::optional<QList<UsageRow>> rows);
    // The gauge's rows from the runner's accounts, made again when its settings change and
    // when the nearest week's reset passes by the feed's clock, which also words the resets.
    // Qt's timers stand still while the computer sleeps, so the rows are read again when it
    // wakes, and when the box shows after the reset passed.
    void followUsage(FeedView feed);
    // "Manage accounts": the host opens the accounts page of the settings.
    void setOpenSettings(std::function<void()> open);
    // The attachment menu, the chips, the problem hint and a talk picture even without voice.
    void setAttachments(bool attachments);
    void setVoice(Voice *voice);
    void setTalkKeyListening(bool listening);
    // The jobs that may be attached; none hides "Attach tasks".
    void setTasks(std::optional<QList<Job>> tasks);
    // The feed's jobs that are not archived, read when the picker opens or a chip needs its
    // title; an open picker follows them.
    void followTasks(FeedView feed);
    // The words heard so far while the box listens.
    void setWords(const QString &words);
    // Keeps the text as the draft under `key` (one keeper per box; a new key switches it).
    void keepDraft(const QString &key, Settings &settings, std::function<QDateTime()> clock = {});
    DraftKeeper *draftKeeper() const { return m_drafts; }

    bool isListening() const { return m_listening; }
    void toggleListening();
    // Ends the box's talk and writes what was heard into the box.
    void stopListening();
    // Ends the box's talk and drops what was heard.
    void cancelListening();
    void appendSaid(const QString &said);
    void openTaskPicker();

    const BoxMetrics &metrics() const { return m_metrics; }
    const BoxGeometry &geometryOfParts() const { return m_geometry; }
    ComposerEditor *editor() const { return m_editor; }
    AttachMenu *attachMenu() const { return m_menu; }
    UsageGauge *gauge() const { return m_gauge; }
    SendSlotButton *sendSlot() const { return m_slot; }
    ChipRow *chipRow() const { return m_chips; }
    QLabel *overlay() const { return m_overlay; }
    QLabel *hint() const { return m_hint; }
    QLabel *actionProblem() const { return m_actionProblem; }
    TaskPicker *taskPicker() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void sendRequested();
    void textChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Ends the talk on screen; true when a talk of the voice was running and is now finishing.
    bool endListening();
    // Files dropped on the box, or on its editor, are attached as chosen ones are.
    bool takesDrop(const QDropEvent &event) const;
    bool dropFiles(QDropEvent &event);
    void textEdited();
    BoxMetrics measure(int width) const;
    int chipsHeight(int width) const;
    void arrange();
    void refreshSlot();
    void refreshOverlay();
    void refreshHint();
    void voiceProblemChanged();
    void refreshOutline();
    void placeHint();
    QWidget *floatHost();
    void tasksChanged();
    bool usageShown() const { return m_usage.has_value(); }
    void readUsage();

    Tray &m_tray;
    ComposerEditor *m_editor;
    AttachMenu *m_menu;
    UsageGauge *m_gauge;
    SendSlotButton *m_slot;
    ChipRow *m_chips;
    QLabel *m_overlay;
    QPointer<QLabel> m_hint; // on the nearest widget around the box that does not clip it
    QPointer<QLabel> m_actionProblem; // beside the hint
    QPointer<QWidget> m_floatHost; // where the two float
    QList<QPointer<QWidget>> m_carriers; // the widgets between the box and that host
    QPointer<TaskPicker> m_picker;
    DraftKeeper *m_drafts = nullptr;
    QPointer<Settings> m_draftSettings;

    QString m_placeholder;
    QString m_words;
    std::optional<QString> m_voiceProblem; // why the box's own talk stopped, until the next talk
    int m_maximumHeight = 400;
    Action m_stopTurn;
    std::function<bool()> m_onStop;
    std::optional<QList<UsageRow>> m_usage;
    std::function<QList<Job>()> m_tasks; // none: no tasks offered
    std::function<QList<Job>(const QSet<QString> &ids)> m_attachedJobs; // the offered jobs of these ids
    bool m_working = false;
    bool m_attachments = false;
    QPointer<Voice> m_voice;
    bool m_talkKeyListening = false;
    bool m_listening = false;
    bool m_hovering = false;
    bool m_focused = false;
    bool m_wantsFocus = false;
    QTimer m_limit;
    std::optional<FeedView> m_usageFeed; // the feed the usage rows come from
    std::optional<QDateTime> m_nextResetAt; // by the feed's clock
    QTimer m_nextReset; // until m_nextResetAt

    BoxMetrics m_metrics;
    BoxGeometry m_geometry;
    qreal m_outline = 0; // the outline's opacity, eased between white at 10 % and at 20 %
    QVariantAnimation m_outlining;
};

} // namespace talvo
