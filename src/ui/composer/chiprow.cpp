#include "ui/composer/chiprow.h"

#include "core/composer/tray.h"
#include "ui/design/centeredflow.h"
#include "ui/design/fadetruncated.h"
#include "ui/design/fonts.h"
#include "ui/design/palette.h"
#include "ui/design/symbols.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace talvo {

ChipRemove::ChipRemove(const QString &label, QWidget *parent)
    : QAbstractButton(parent)
{
    setAccessibleName(label);
    setToolTip(label);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(18, 18);
}

bool ChipRemove::hitButton(const QPoint &pos) const
{
    const QPointF centre = QRectF(rect()).center();
    const QPointF d = QPointF(pos) - centre;
    return d.x() * d.x() + d.y() * d.y() <= 9.0 * 9.0;
}

void ChipRemove::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void ChipRemove::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (hasFocus()) {
        painter.setPen(QPen(Palette::blue, 1.5));
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    paintSymbol(painter, QRectF(4.5, 4.5, 9, 9), QStringLiteral("xmark"),
                underMouse() ? Palette::text : Palette::textTertiary);
}

Chip::Chip(const QString &symbol, const QString &title, const QString &removeLabel, bool limited, QWidget *parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_title(title)
    , m_remove(new ChipRemove(removeLabel, this))
{
    setFixedHeight(height);
    setAccessibleName(title);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6 + 11 + 6, 0, 3, 0); // the symbol is painted in the leading margin
    row->setSpacing(6);
    if (limited) {
        auto *text = new FadeTruncated(title, this);
        text->setFont(systemFont(12));
        text->setColor(Palette::white80);
        const int natural = QFontMetrics(systemFont(12)).horizontalAdvance(title) + 1;
        text->setMaximumWidth(std::min(natural, widest - (6 + 11 + 6) - 6 - 18 - 3));
        text->setMinimumWidth(std::min(natural, widest - (6 + 11 + 6) - 6 - 18 - 3));
        row->addWidget(text);
        setMaximumWidth(widest);
    } else {
        auto *text = new QLabel(title, this);
        text->setTextFormat(Qt::PlainText);
        text->setFont(systemFont(12));
        QPalette colours = text->palette();
        colours.setColor(QPalette::WindowText, Palette::white80);
        text->setPalette(colours);
        row->addWidget(text);
    }
    row->addWidget(m_remove);
    connect(m_remove, &QAbstractButton::clicked, this, &Chip::removeRequested);
}

void Chip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect()), height / 2.0, height / 2.0);
    painter.fillPath(capsule, Palette::raised);
    paintSymbol(painter, QRectF(6, (height - 11) / 2.0, 11, 11), m_symbol, Palette::textTertiary);
}

ChipRow::ChipRow(Tray &tray, QWidget *parent)
    : QWidget(parent)
    , m_tray(tray)
{
    auto *flow = new CenteredFlow(6, false, this);
    flow->setContentsMargins(3, 3, 3, 3 + 6);
    connect(&tray, &Tray::placeChanged, this, &ChipRow::rebuild);
    connect(&tray, &Tray::itemsChanged, this, &ChipRow::rebuild);
    connect(&tray, &Tray::tasksChanged, this, &ChipRow::rebuild);
    rebuild();
}

void ChipRow::setTasks(std::optional<QList<Job>> tasks)
{
    m_tasks = std::move(tasks);
    rebuild();
}

void ChipRow::rebuild()
{
    QLayout *flow = layout();
    for (Chip *chip : std::as_const(m_chips)) {
        flow->removeWidget(chip);
        chip->deleteLater();
    }
    m_chips.clear();
    const auto add = [&](Chip *chip) {
        flow->addWidget(chip);
        m_chips.append(chip);
    };
    if (const std::optional<RunnerMac> &place = m_tray.place()) {
        auto *chip = new Chip(QStringLiteral("laptopcomputer"), placeTitle(place->owner),
                              tr("Run it on this computer instead"), false, this);
        connect(chip, &Chip::removeRequested, &m_tray, [this] { m_tray.setPlace(std::nullopt); });
        add(chip);
    }
    for (const QString &path : m_tray.items()) {
        const QString title = QFileInfo(path).fileName();
        auto *chip = new Chip(QStringLiteral("doc.on.clipboard"), title, tr("Remove %1").arg(title), true, this);
        connect(chip, &Chip::removeRequested, &m_tray, [this, path] {
            QList<QString> items = m_tray.items();
            items.removeOne(path);
            m_tray.setItems(items);
        });
        add(chip);
    }
    for (const AttachedTask &task : attachedTasks(m_tray.tasks(), m_tasks)) {
        auto *chip = new Chip(QStringLiteral("checklist"), task.title, tr("Remove %1").arg(task.title), true, this);
        connect(chip, &Chip::removeRequested, &m_tray, [this, id = task.id] {
            QList<QString> tasks = m_tray.tasks();
            tasks.removeAll(id);
            m_tray.setTasks(tasks);
        });
        add(chip);
    }
    Q_EMIT chipsChanged();
}

} // namespace talvo
