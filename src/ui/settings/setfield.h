#pragma once

// A settings text field in the field box, exactly `width` wide. Its title is its accessible
// name, not shown; its prompt shows while it is empty. It is hot while the pointer is over it
// or while it holds the focus, so the brighter edge marks the keyboard focus. A secret field
// masks its text and keeps it from input methods' memory and prediction.

#include "ui/settings/fieldframe.h"

class QLineEdit;

namespace talvo {

class SetField : public FieldFrame
{
    Q_OBJECT
public:
    SetField(const QString &title, const QString &prompt, bool secret, int width, QWidget *parent = nullptr);

    QString text() const;
    // Silent: emits nothing.
    void setText(const QString &text);
    QLineEdit &edit() const { return *m_edit; }

Q_SIGNALS:
    // The user's typing.
    void edited(const QString &text);
    // Return, or the focus leaving after a change.
    void committed(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();

    QLineEdit *m_edit;
};

} // namespace talvo
