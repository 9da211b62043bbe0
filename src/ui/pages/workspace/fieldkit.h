#pragma once

// The input pieces of the workspace sheets: the framed field, the flow of e-mail tags and the
// tag field that edits a sheet's addresses.

#include "ui/design/controlbutton.h"

#include <QFrame>
#include <QLayout>
#include <QList>
#include <QStringList>

class QLabel;
class QLineEdit;

namespace talvo {

// A framed input box: a faint fill and a 1 px border, red when the content is bad, brighter
// under the pointer or while the focus is inside. A press anywhere in it puts the caret at
// the end of its line field.
class ModalField : public QFrame
{
    Q_OBJECT
public:
    explicit ModalField(QWidget *parent = nullptr);
    ~ModalField() override;

    bool isBad() const { return m_bad; }
    void setBad(bool bad);
    QColor borderColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_bad = false;
    bool m_hovering = false;
};

// Items left to right, wrapping to a new line when the next would not fit; the items of one
// line share a centre line. The last item (the text field) takes the rest of its line.
class TagFlowLayout : public QLayout
{
public:
    explicit TagFlowLayout(int spacing, QWidget *parent = nullptr);
    ~TagFlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;

private:
    QList<QSize> itemSizes() const;

    QList<QLayoutItem *> m_items;
    int m_gap;
};

// One address as a chip: blue, or red when it is no address. Space, Delete or a click
// removes it.
class TagChip : public ControlButton
{
    Q_OBJECT
public:
    explicit TagChip(QString address, QWidget *parent = nullptr);
    const QString &address() const { return m_address; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_address;
};

// The e-mail list input: tags and a text field in a framed flow, and under it the entries
// that are no addresses. It keeps nothing: the sheet owns the tags and the draft, hands them
// in with setState() and hears the user's edits.
class EmailTags : public QWidget
{
    Q_OBJECT
public:
    explicit EmailTags(QWidget *parent = nullptr);

    void setState(const QStringList &emails, const QString &draft);
    // A line under the field from the sheet (the address cap), or none.
    void setNote(const QString &note);

    QLineEdit *field() const { return m_field; }
    ModalField *frame() const { return m_frame; }
    const QList<TagChip *> &chips() const { return m_chips; }

Q_SIGNALS:
    void emailsEdited(const QStringList &emails);
    void draftEdited(const QString &draft);
    void submitted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildChips();
    void updateNotes();

    QStringList m_emails;
    ModalField *m_frame;
    TagFlowLayout *m_flow;
    QLineEdit *m_field;
    QList<TagChip *> m_chips;
    QLabel *m_bad;
    QLabel *m_note;
};

} // namespace talvo
