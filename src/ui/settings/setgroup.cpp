#include "ui/settings/setgroup.h"

#include "ui/design/metrics.h"
#include "ui/design/palette.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace talvo {

namespace {

QLabel *textLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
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
        layout->addWidget(textLabel(*title, fontFor(FontRole::heading), Palette::textSecondary, this));
    auto *card = new Card(this);
    m_rows = new QVBoxLayout(card);
    m_rows->setContentsMargins(Metrics::settingsCardInsets);
    m_rows->setSpacing(0);
    layout->addWidget(card);
    if (footer) {
        QLabel *note = textLabel(*footer, fontFor(FontRole::caption), Palette::textTertiary, this);
        note->setWordWrap(true);
        layout->addWidget(note);
    }
    m_problem = textLabel(QString(), fontFor(FontRole::caption), Palette::errorText, this);
    m_problem->setWordWrap(true);
    m_problem->hide();
    layout->addWidget(m_problem);
}

void SetGroup::addRow(QWidget *row)
{
    auto *line = new QFrame(row->parentWidget());
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Palette::white06);
    line->setPalette(palette);
    m_rows->addWidget(line);
    m_rows->addWidget(row);
    m_lined.append({row, line});
    row->installEventFilter(this);
    placeLines();
}

bool SetGroup::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
        placeLines();
    return QWidget::eventFilter(watched, event);
}

void SetGroup::placeLines()
{
    bool above = false;
    for (const auto &[row, line] : std::as_const(m_lined)) {
        const bool shown = !row->isHidden();
        line->setVisible(shown && above);
        above = above || shown;
    }
}

void SetGroup::setProblem(std::optional<QString> problem)
{
    m_problem->setText(problem.value_or(QString()));
    m_problem->setVisible(problem.has_value());
}

std::optional<QString> SetGroup::problem() const
{
    return m_problem->isHidden() ? std::nullopt : std::optional<QString>(m_problem->text());
}

SetRow::SetRow(const QString &text, QWidget *control, std::optional<QString> about, bool controlOnTop, QWidget *parent)
    : QWidget(parent)
{
    setMinimumHeight(44);
    auto *labels = new QVBoxLayout;
    labels->setSpacing(Metrics::hairGap);
    m_label = textLabel(text, fontFor(FontRole::body), Palette::text, this);
    m_label->setWordWrap(true);
    m_label->setVisible(!text.isEmpty());
    labels->addWidget(m_label);
    m_about = textLabel(about.value_or(QString()), fontFor(FontRole::caption), Palette::textTertiary, this);
    m_about->setWordWrap(true);
    m_about->setVisible(about.has_value());
    labels->addWidget(m_about);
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

void SetRow::setLabel(const QString &text)
{
    m_label->setText(text);
    m_label->setVisible(!text.isEmpty());
}

void SetRow::setAbout(const std::optional<QString> &about)
{
    m_about->setText(about.value_or(QString()));
    m_about->setVisible(about.has_value());
}

QString SetRow::label() const { return m_label->text(); }

std::optional<QString> SetRow::about() const
{
    return m_about->isHidden() ? std::nullopt : std::optional<QString>(m_about->text());
}

SetValue::SetValue(const QString &text, bool connected, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Metrics::smallGap);
    if (connected)
        layout->addWidget(new Dot(this), 0, Qt::AlignVCenter);
    m_text = textLabel(text, fontFor(FontRole::body), Palette::textSecondary, this);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_text, 0, Qt::AlignVCenter);
}

QString SetValue::text() const { return m_text->text(); }

} // namespace talvo
