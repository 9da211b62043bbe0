/*
 * Centres a title and a detail line between two equal stretches, with room for further parts
 * beneath them.
 */
#include "ui/window/standinpage.h"

#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/plainlabel.h"

#include <QLabel>
#include <QVBoxLayout>

namespace talvo {

namespace {

QLabel *label(const QString &text, const QFont &font, const QColor &colour)
{
    QLabel *label = makePlainLabel(text, font, colour);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

} // namespace

StandInPage::StandInPage(const QString &title, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    const int inset = Metrics::pageInset;
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(Metrics::gap);
    layout->addStretch(1);
    layout->addWidget(label(title, fontFor(FontRole::pageTitle), Palette::text));
    m_detail = label(QString(), fontFor(FontRole::body), Palette::textSecondary);
    layout->addWidget(m_detail);
    layout->addStretch(1);
}

void StandInPage::setDetail(const QString &detail) { m_detail->setText(detail); }

QString StandInPage::detail() const { return m_detail->text(); }

void StandInPage::addBelow(QWidget *part)
{
    // The cast holds because the constructor installs a QVBoxLayout. The last item is the bottom
    // stretch, so each part goes in just before it: the first call finds 4 items and inserts at
    // index 3, the next at 4, which keeps parts in call order.
    auto *column = static_cast<QVBoxLayout *>(layout());
    column->insertWidget(column->count() - 1, part);
}

} // namespace talvo
