/*
 * Provides the symbol, the row of title and detail lines, and the filled card around a row. The
 * pieces nest through their layouts, which also take ownership: a card holds a row, and a row
 * holds its symbol, labels and trailing control. The symbol keeps a fixed size and repaints only
 * when its name or strength really changes.
 */
#include "ui/onboarding/setupcard.h"
#include "ui/design/fonts.h"
#include "ui/design/palette.h"
#include "ui/design/plainlabel.h"
#include "ui/design/symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace talvo {

SetupSymbol::SetupSymbol(const QString &name, int size, int width, QWidget *parent)
    : QWidget(parent)
    , m_name(name)
    , m_size(size)
    , m_width(width)
{
    // sizeHint() reads m_size and m_width, so both must be set by now.
    setFixedSize(sizeHint());
}

void SetupSymbol::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    update();
}

void SetupSymbol::setStrength(qreal strength)
{
    if (qFuzzyCompare(m_strength, strength))
        return;
    m_strength = strength;
    update();
}

// The two extra pixels are left free above the symbol when it is painted.
QSize SetupSymbol::sizeHint() const { return {m_width, m_size + 2}; }

void SetupSymbol::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_strength);
    // Centred across and resting on the bottom edge: size 18 in width 28 gives x = 5 and y = 2 in
    // a widget 20 high.
    const QRectF box((m_width - m_size) / 2.0, 2, m_size, m_size);
    paintSymbol(painter, box, m_name, Palette::text);
}

SetupRow::SetupRow(const QString &symbol, const QString &title, const QList<QString> &lines, QWidget *trailing,
                   QWidget *parent)
    : QWidget(parent)
    , m_trailing(trailing)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new SetupSymbol(symbol, 18, 28, this), 0, Qt::AlignTop);

    m_text = new QVBoxLayout;
    m_text->setSpacing(4);
    m_title = makePlainLabel(title, systemFont(14, QFont::DemiBold), Palette::text, this);
    m_title->setWordWrap(true);
    m_text->addWidget(m_title);
    row->addLayout(m_text, 1);
    // Comes after the title is in m_text, because new lines are appended below what is there.
    setLines(lines);

    if (m_trailing) {
        row->addSpacing(12);
        row->addWidget(m_trailing, 0, Qt::AlignTop);
    }
}

QString SetupRow::title() const { return m_title->text(); }

QList<QString> SetupRow::lines() const
{
    QList<QString> texts;
    for (const QLabel *line : m_lines)
        texts.append(line->text());
    return texts;
}

// Going from three labels to one line deletes the last two and re-texts the first; going from one
// to three appends two. Deleting a label also takes it out of the layout, so m_lines and the
// column stay in step.
void SetupRow::setLines(const QList<QString> &lines)
{
    // Lines are re-texted in place; only a change of their number adds or drops labels.
    while (m_lines.size() > lines.size())
        delete m_lines.takeLast();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i < m_lines.size()) {
            m_lines[i]->setText(lines[i]);
            continue;
        }
        QLabel *line = makePlainLabel(lines[i], systemFont(12), Palette::textSecondary, this);
        line->setWordWrap(true);
        m_text->addWidget(line);
        m_lines.append(line);
    }
}

SetupCard::SetupCard(SetupRow *row, QWidget *parent)
    : QWidget(parent)
    , m_row(row)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->addWidget(row);
}

// Qt lets a painter work on a widget only during that widget's paint event, so call this from
// there.
void SetupCard::paintFill(QWidget *widget)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::white06);
    painter.drawRoundedRect(QRectF(widget->rect()), radius, radius);
}

void SetupCard::paintEvent(QPaintEvent *) { paintFill(this); }

} // namespace talvo
