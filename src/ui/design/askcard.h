#pragma once

// The one card through which the application asks the user to decide: a header (brand,
// kind, source), the title, what happened, details behind a disclosure, a monospaced box,
// a scrolling box, a plan, the answer pills with an optional "Later", the options explained
// and a footer. While keyboard answering is on and the card has focus, 1 to 4, Return and
// Escape answer it. The card owns only its view state; callers own the decision.

#include "core/records/inbox/cardoption.h"
#include "ui/design/focusring.h"

#include <QList>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

namespace talvo {

class FocusHalo;
class OptionPill;
class TapForKeys;
class TextButton;
class TextBlock;

struct AskContent
{
    QString kind; // "Question", "Permission", …
    QString context; // what the card belongs to, read before its kind where a head shows it
    bool failed = false; // the kind turns to the error colour
    std::optional<QString> source; // shown after the kind, fading out when long
    std::optional<QString> brand; // the image "Brands/<brand>"
    std::optional<QString> shown; // text in a scrolling box
    QString title;
    std::optional<QString> happened;
    std::optional<QString> behindDetails; // behind a "Details" disclosure
    std::optional<QString> detail; // in a monospaced box
    std::optional<QString> plan;
    QList<CardOption> options;
    bool busy = false; // an answer is being sent
    bool answered = false; // the pills and the explanations are gone
    bool keyboardEnabled = false;
    std::optional<QString> hint;
    bool explains = false; // explain the options under the pills

    std::function<void(const CardOption &)> onChoose;
    std::function<void()> onHint; // makes the hint a button
    std::function<void()> onLater; // adds "Later"; Escape calls it
    std::function<void()> onOpen; // adds "Open task"
};

class AskCard : public QWidget
{
    Q_OBJECT
public:
    explicit AskCard(AskContent content, QWidget *parent = nullptr);

    const AskContent &content() const { return m_content; }
    void setBusy(bool busy); // when busy ends, the picked answer is forgotten
    void setAnswered(bool answered);
    void setKeyboardEnabled(bool enabled);
    // What the card belongs to, read before its kind; its host's head may change it.
    void setContext(const QString &context);
    // Asks for keyboard focus, while keyboard answering is on.
    void requestFocus();

    const std::optional<QString> &picked() const { return m_picked; }
    bool showsDetails() const { return m_showsDetails; }
    QList<OptionPill *> pills() const { return m_pills; } // the options' pills, then "Later"

    // Whether the card shows `text`: present when set and not empty.
    static bool isPresent(const std::optional<QString> &text) { return text && !text->isEmpty(); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void build();
    void nameItself();
    QWidget *header();
    QWidget *detailsSection();
    QWidget *answers();
    QWidget *explanations();
    QWidget *footer();
    void choose(const CardOption &option);
    void toggleDetails();
    void refreshPills();

    AskContent m_content;
    std::optional<QString> m_picked;
    bool m_showsDetails = false;
    QList<OptionPill *> m_pills;
    QWidget *m_answers = nullptr;
    QWidget *m_explanations = nullptr;
    QWidget *m_behindDetails = nullptr;
    QVariantAnimation m_opening; // the height of the text behind "Details"
    TextButton *m_detailsButton = nullptr;
    TextButton *m_hintButton = nullptr;
    TapForKeys *m_tap = nullptr;
    void showRing();

    FocusRing m_ring; // the card is a Tab stop of its own, for its keys
    QPointer<FocusHalo> m_halo;
};

} // namespace talvo
