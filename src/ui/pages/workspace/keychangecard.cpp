#include "ui/pages/workspace/keychangecard.h"

#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/pillbutton.h"
#include "ui/design/plainlabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace talvo {

QString KeyChangeCard::title(const QString &name)
{
    // The first code point, so that a letter outside the basic plane is not split.
    const qsizetype first = !name.isEmpty() && name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(first).toUpper() + name.mid(first) + tr("\u2019s Talvo has a new key");
}

KeyChangeCard::KeyChangeCard(SpherePin pin, std::function<void()> onLater, QWidget *parent)
    : QWidget(parent)
    , m_pin(std::move(pin))
    , m_later(new PillButton(tr("Later")))
{
    auto *column = new QVBoxLayout(this);
    const int inset = Metrics::cardInset;
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(Metrics::groupGap);
    QLabel *heading = makePlainLabel(title(m_pin.owner), fontFor(FontRole::title), Palette::text);
    heading->setWordWrap(true);
    column->addWidget(heading);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(m_later);
    column->addLayout(row);
    setAccessibleName(title(m_pin.owner));
    connect(m_later, &QAbstractButton::clicked, this, [onLater = std::move(onLater)] {
        if (onLater)
            onLater();
    });
}

void KeyChangeCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::card);
    painter.drawRoundedRect(QRectF(rect()), Metrics::cardRadius, Metrics::cardRadius);
}

} // namespace talvo
