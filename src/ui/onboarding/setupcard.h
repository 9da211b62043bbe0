#pragma once

// What the first-launch pages list: a row of a symbol, a title with detail lines under it
// and one control at the end, and the card that lays a row on a rounded, faintly lit fill.

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace talvo {

class SetupSymbol : public QWidget
{
    Q_OBJECT
public:
    SetupSymbol(const QString &name, int size, int width, QWidget *parent = nullptr);

    const QString &name() const { return m_name; }
    void setName(const QString &name);
    // The symbol's opacity, for a pulse.
    void setStrength(qreal strength);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    int m_size;
    int m_width;
    qreal m_strength = 1;
};

class SetupRow : public QWidget
{
    Q_OBJECT
public:
    // `trailing` is taken over; none leaves the end empty.
    SetupRow(const QString &symbol, const QString &title, const QList<QString> &lines, QWidget *trailing,
             QWidget *parent = nullptr);

    QString title() const;
    QList<QString> lines() const;
    void setLines(const QList<QString> &lines);
    QWidget *trailing() const { return m_trailing; }

private:
    QLabel *m_title;
    QVBoxLayout *m_text;
    QList<QLabel *> m_lines;
    QWidget *m_trailing;
};

class SetupCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int padding = 14;
    static constexpr int radius = 12;

    explicit SetupCard(SetupRow *row, QWidget *parent = nullptr);
    SetupRow *row() const { return m_row; }

    // The card's fill, shared with the listening card.
    static void paintFill(QWidget *widget);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SetupRow *m_row;
};

} // namespace talvo
