#include "ui/settings/setgroup.h"

#include "ui/design/metrics.h"
#include "ui/design/palette.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace talvo {

namespace {

QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *made = new QLabel(text, parent);
    made->setTextFormat(Qt::PlainText);
    made->setFont(font);
    QPalette palette = made->palette();
    palette.setColor(QPalette::WindowText, color);
    made->setPalette(palette);
    return made;
}

// The card the rows sit on.
class Card : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Palette::white06, 1));
        painter.setBrush(Palette::card);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Metrics::boxRadius, Metrics::boxRadius);
    }
};

class Dot : public QWidget
{
public:
    explicit Dot(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(8, 8);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::green);
        painter.drawEllipse(rect());
    }
};

} // namespace

SetGroup::SetGroup(std::optional<QString> title, std::optional<QString> footer, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, Metrics::pageGap);
    layout->setSpacing(Metrics::gap);
    if (title)
        layout->addWidget(label(*title, fontFor(FontRole::heading), Palette::textSecondary, this));
    auto *card = new Card(this);
    m_rows = new QVBoxLayout(card);
    m_rows->setContentsMargins(Metrics::settingsCardInsets);
    m_rows->setSpacing(0);
    layout->addWidget(card);
    if (footer) {
        QLabel *note = label(*footer, fontFor(FontRole::caption), Palette::textTertiary, this);
        note->setWordWrap(true);
        layout->addWidget(note);
    }
    m_problem = label(QString(), fontFor(FontRole::caption), Palette::errorText, this);
    m_problem->setWordWrap(true);
    m_problem->hide();
    layout->addWidget(m_problem);
}

void SetGroup::addRow(QWidget *row)
{
    if (m_rows->count() > 0) {
        auto *line = new QFrame(row->parentWidget());
        line->setFixedHeight(1);
        line->setAutoFillBackground(true);
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window, Palette::white06);
        line->setPalette(palette);
        m_rows->addWidget(line);
    }
    m_rows->addWidget(row);
}

void SetGroup::setProblem(std::optional<QString> problem)
{
    m_problem->setText(problem.value_or(QString()));
    m_problem->setVisible(problem.has_value());
}

SetRow::SetRow(const QString &text, QWidget *control, std::optional<QString> about, bool controlOnTop, QWidget *parent)
    : QWidget(parent)
{
    setMinimumHeight(44);
    auto *labels = new QVBoxLayout;
    labels->setSpacing(Metrics::hairGap);
    labels->addWidget(label(text, fontFor(FontRole::body), Palette::text, this));
    if (about) {
        QLabel *explanation = label(*about, fontFor(FontRole::caption), Palette::textTertiary, this);
        explanation->setWordWrap(true);
        labels->addWidget(explanation);
    }
    QBoxLayout *layout = controlOnTop ? static_cast<QBoxLayout *>(new QVBoxLayout(this))
                                      : static_cast<QBoxLayout *>(new QHBoxLayout(this));
    layout->setContentsMargins(0, Metrics::settingsRowInset, 0, Metrics::settingsRowInset);
    layout->setSpacing(Metrics::rowGap);
    if (controlOnTop) {
        layout->addWidget(control);
        layout->addLayout(labels);
    } else {
        layout->addLayout(labels, 1);
        layout->addWidget(control, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
}

SetValue::SetValue(const QString &text, bool connected, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Metrics::smallGap);
    if (connected)
        layout->addWidget(new Dot(this), 0, Qt::AlignVCenter);
    m_text = label(text, fontFor(FontRole::body), Palette::textSecondary, this);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_text, 0, Qt::AlignVCenter);
}

QString SetValue::text() const { return m_text->text(); }

} // namespace talvo
