#pragma once

// A one-line field that edits a name in place. It starts from the current name with the keys
// in it, keeps at most `limit` characters (a composed emoji or a flag is one), and reports once:
// the text as typed on Return or when the focus goes elsewhere, none on Escape. The focus that
// its own context menu or another window takes is not the user leaving: it reports nothing then.

#include <QLineEdit>

#include <functional>
#include <optional>

namespace talvo {

class RenameField : public QLineEdit
{
    Q_OBJECT
public:
    using Done = std::function<void(const std::optional<QString> &text)>;

    RenameField(const QString &label, const QString &title, const QFont &font, int limit, Done onDone,
                QWidget *parent = nullptr);

    bool isDone() const { return m_done; }

    // The first `limit` user-perceived characters of `text`.
    static QString cut(const QString &text, int limit);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void report(const std::optional<QString> &text);

    int m_limit;
    Done m_onDone;
    bool m_done = false;
};

} // namespace talvo
