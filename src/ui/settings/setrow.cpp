#include "ui/settings/setrow.h"

#include "ui/design/focusinview.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/settings/setabout.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace talvo {

SetRow::SetRow(const QString &text, QWidget *control, std::optional<QString> about, bool controlOnTop, QWidget *parent)
    : QWidget(parent)
    , m_control(control)
{
    setMinimumHeight(Metrics::setRowHeight);
    scrollsAsOneRow(*this);
    auto *labels = m_labels = new QVBoxLayout;
    labels->setSpacing(Metrics::setLabelGap);
    m_label = new SetText(this);
    makeSetText(m_label, fontFor(FontRole::reading), Palette::text);
    m_label->setWordWrap(true);
    m_label->setText(text);
    m_label->setVisible(!text.isEmpty());
    labels->addWidget(m_label);
    m_about = new SetAbout(about.value_or(QString()), Palette::textTertiary, this);
    m_about->setVisible(about.has_value());
    labels->addWidget(m_about);
    // The column is centred in a row taller than its words, or at the top with the control.
    if (!controlOnTop)
        labels->insertStretch(0, 1);
    labels->addStretch(1);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(Metrics::setRowInsets);
    layout->setSpacing(Metrics::setRowGap);
    layout->addLayout(labels, 1);
    if (control) {
        control->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        layout->addWidget(control, 0, (controlOnTop ? Qt::AlignTop : Qt::AlignVCenter) | Qt::AlignRight);
        // A button's own words name it; any other control takes the row's, and the label is its
        // label for assistive technology too. A button named by its own words is not labelled
        // again, or a screen reader says the row twice ("bash(npm…) Remove bash(npm…)").
        const auto *button = qobject_cast<QAbstractButton *>(control);
        const bool ownWords = button && (!button->text().isEmpty() || !control->accessibleName().isEmpty());
        if (!ownWords)
            m_label->setBuddy(control);
        if (!text.isEmpty() && control->accessibleName().isEmpty() && !ownWords)
            control->setAccessibleName(text);
    }
}

void SetRow::setLabel(const QString &text)
{
    if (m_control && m_control->accessibleName() == m_label->text())
        m_control->setAccessibleName(text);
    m_label->setText(text);
    m_label->setVisible(!text.isEmpty());
}

void SetRow::setAbout(const std::optional<QString> &about)
{
    m_about->setText(about.value_or(QString()));
    m_about->setVisible(about.has_value());
}

void SetRow::addLine(QWidget *line)
{
    // Before the stretch that closes the column.
    m_labels->insertWidget(m_labels->count() - 1, line);
}

void SetRow::setLabelColor(const QColor &color)
{
    QPalette colours = m_label->palette();
    colours.setColor(QPalette::WindowText, color);
    colours.setColor(QPalette::Text, color);
    m_label->setPalette(colours);
}

void SetRow::setAboutColor(const QColor &color) { m_about->setColor(color); }

QString SetRow::label() const { return m_label->text(); }

std::optional<QString> SetRow::about() const
{
    return m_about->isHidden() ? std::nullopt : std::optional<QString>(m_about->text());
}

} // namespace talvo
