#pragma once

// The frame of a sign-in sheet: a window-modal dialog of a fixed width on the sheet colour,
// one column inset 26 px with 12 px between its rows, as high as its rows, opened with open(). Escape, the window's
// close box and the sheet's "Cancel" all end in reject(), which runs the sheet's cancel once,
// so the runner is asked to drop the pending sign-in however the user leaves. A sheet that
// closes because the sign-in ended calls finish(), which cancels nothing.
//
// Buttons never take Return by being focused (autoDefault off); a sheet makes one of them the
// default itself when Return should press it.

#include <QDialog>

#include <QUrl>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace talvo {

class SignInSheetFrame : public QDialog
{
    Q_OBJECT
public:
    static constexpr int margin = 26;
    static constexpr int spacing = 12;
    static constexpr int buttonGap = 8;
    static constexpr int buttonsAbove = 6; // extra room above the button row

    SignInSheetFrame(int width, QWidget *parent);

    QVBoxLayout *column() const { return m_column; }
    // Runs once, on the first reject().
    void setCancel(std::function<void()> cancel) { m_cancel = std::move(cancel); }

    // The sheet's title, in the title's font.
    QLabel *addTitle(const QString &text);
    // A centred row of wrapped plain text.
    QLabel *addText(const QString &text, int pixelSize, const QColor &colour);
    // A code the user types elsewhere: large, monospaced, selectable, read out character by
    // character. Shown by showCode().
    QLabel *addCode();
    static void showCode(QLabel *label, const QString &code);
    // An address no browser took, for the user to open elsewhere: whole, selectable, wrapped
    // where it must be. Hidden until showAddress() gives it one.
    QLabel *addAddress();
    static void showAddress(QLabel *label, const std::optional<QUrl> &address);
    // A centred row for buttons, with the extra room above it.
    QHBoxLayout *addButtonRow();
    // A settings button that Return reaches only when it is the default.
    QPushButton *makeButton(const QString &title);

    // Makes the sheet as high as its rows at its width; call after rows come or go.
    void fitToContent();
    // Closes without cancelling.
    void finish();
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *addLabel(const QString &text, int pixelSize, const QColor &colour, int weight);

    QVBoxLayout *m_column;
    std::function<void()> m_cancel;
    bool m_ended = false;
};

} // namespace talvo
