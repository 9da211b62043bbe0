/*
 * Shows what is attached to the next message as a row of removable capsules, and keeps that row in
 * step with the tray. Each change signal of the tray leads to rebuild(), which lists what should
 * show, compares it with what does, and replaces all the chips if they differ. A chip's remove
 * button never takes the chip away itself: it changes the tray, whose signal then brings the row
 * round to a new rebuild. The tray is the one source of truth, and chipsChanged() goes out only
 * after a real change.
 */
#include "ui/composer/chiprow.h"

#include "core/composer/tray.h"
#include "ui/design/centeredflow.h"
#include "ui/design/fadetruncated.h"
#include "ui/design/fonts.h"
#include "ui/design/metrics.h"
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
    : ControlButton(parent)
{
    setAccessibleName(label);
    setToolTip(label);
    setFixedSize(side, side);
    // A tool of the box, as Qt's tool buttons are: a click leaves the typing where it was.
    setFocusPolicy(Qt::TabFocus);
}

// Only a press inside the circle that fits the square counts; the corners belong to the chip
// behind. Comparing squared distances avoids a square root.
bool ChipRemove::hitButton(const QPoint &pos) const
{
    const QPointF d = QPointF(pos) - QRectF(rect()).center();
    constexpr qreal reach = side / 2.0;
    return d.x() * d.x() + d.y() * d.y() <= reach * reach;
}

void ChipRemove::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintFocusRing(painter, QRectF(rect()), side / 2.0);
    paintSymbol(painter, QRectF(4.5, 4.5, 9, 9), QStringLiteral("xmark"),
                underMouse() ? Palette::text : Palette::textTertiary);
}

namespace {

constexpr int chipSymbol = 11;
constexpr int chipLead = Metrics::smallGap; // before the symbol
constexpr int chipTrail = 3; // after the remove button
// The symbol is painted in the leading margin.
constexpr int chipTextStart = chipLead + chipSymbol + Metrics::smallGap;

} // namespace

// A limited chip cuts a long title to fit the widest chip by fading it out; an unlimited one grows
// with its title. The symbol is no child widget: paintEvent() draws it in the left margin that the
// layout leaves free.
Chip::Chip(const QString &symbol, const QString &title, const QString &removeLabel, bool limited, QWidget *parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_title(title)
    , m_remove(new ChipRemove(removeLabel, this))
{
    setFixedHeight(height);
    setAccessibleName(title);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(chipTextStart, 0, chipTrail, 0);
    row->setSpacing(Metrics::smallGap);
    const QFont font = fontFor(FontRole::caption);
    if (limited) {
        auto *text = new FadeTruncated(title, this);
        text->setFont(font);
        text->setColor(Palette::white80);
        // One pixel more than the measured advance, so that rounding doesn't make a title that
        // fits fade at its end.
        const int natural = QFontMetrics(font).horizontalAdvance(title) + 1;
        // What the widest chip leaves for text once the symbol's margin, the gap before the remove
        // button, the button and the trailing margin are taken off. A change to the row's margins
        // or spacing has to be made here too.
        const int room = widest - chipTextStart - Metrics::smallGap - ChipRemove::side - chipTrail;
        text->setFixedWidth(std::min(natural, room));
        row->addWidget(text);
        setMaximumWidth(widest);
    } else {
        auto *text = new QLabel(title, this);
        // Without this the label would guess the format, and a title that looks like markup would
        // be rendered instead of shown as written.
        text->setTextFormat(Qt::PlainText);
        text->setFont(font);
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
    paintSymbol(painter, QRectF(chipLead, (height - chipSymbol) / 2.0, chipSymbol, chipSymbol), m_symbol,
                Palette::textTertiary);
}

ChipRow::ChipRow(Tray &tray, QWidget *parent)
    : QWidget(parent)
    , m_tray(tray)
{
    auto *flow = new CenteredFlow(Metrics::smallGap, false, this);
    flow->setContentsMargins(3, 3, 3, 3 + Metrics::smallGap);
    connect(&tray, &Tray::placeChanged, this, &ChipRow::rebuild);
    connect(&tray, &Tray::itemsChanged, this, &ChipRow::rebuild);
    connect(&tray, &Tray::tasksChanged, this, &ChipRow::rebuild);
    // The signals tell only of later changes, so what the tray already holds is put in the row
    // here.
    rebuild();
}

void ChipRow::setTaskSource(TaskSource tasks)
{
    // Until a source is set, rebuild() leaves attached tasks out, as it has no titles for them;
    // hence the rebuild right after.
    m_tasks = std::move(tasks);
    rebuild();
}

QString ChipRow::attachmentTitle(const Attachment &item)
{
    switch (item.kind) {
    case Attachment::Kind::screenshot:
        return tr("Screenshot");
    case Attachment::Kind::clipboardImage:
        return tr("Clipboard image");
    case Attachment::Kind::clipboardText:
        return tr("Clipboard text");
    case Attachment::Kind::file:
        break;
    }
    return item.title();
}

void ChipRow::rebuild()
{
    using Kind = Shown::Kind;
    // Built in display order: the computer first, then the attachments, then the tasks. Each
    // entry's key is what its remove button later uses to find the thing in the tray.
    QList<Shown> shown;
    if (const std::optional<RunnerMac> &place = m_tray.place())
        shown.append({Kind::place, place->talvi, placeTitle(place->owner), QStringLiteral("laptopcomputer")});
    for (const Attachment &item : m_tray.items())
        shown.append({Kind::file, item.file, attachmentTitle(item),
                      item.kind == Attachment::Kind::screenshot ? QStringLiteral("camera.viewfinder")
                                                                : QStringLiteral("doc.on.clipboard")});
    if (m_tasks && !m_tray.tasks().isEmpty()) {
        const QList<QString> &ids = m_tray.tasks();
        for (const AttachedTask &task : attachedTasks(ids, m_tasks(QSet<QString>(ids.cbegin(), ids.cend()))))
            shown.append({Kind::task, task.id, task.title, QStringLiteral("checklist")});
    }
    // Also the way out when an empty tray meets an empty row, as at construction: no chip is made
    // and chipsChanged() isn't sent.
    if (shown == m_shown)
        return; // the jobs changed, not the titles of those attached
    m_shown = shown;

    QLayout *flow = layout();
    for (Chip *chip : std::as_const(m_chips)) {
        flow->removeWidget(chip);
        chip->hide(); // out of the row, it would show at its last place until it is deleted
        // Not deleted at once: this can run inside the chip's own click, by way of removeRequested
        // and the tray's signal, and the chip must outlive that call.
        chip->deleteLater();
    }
    m_chips.clear();
    for (const Shown &one : std::as_const(m_shown)) {
        Chip *chip = nullptr;
        switch (one.kind) {
        case Kind::place:
            chip = new Chip(one.symbol, one.title, tr("Run it on this computer instead"), false, this);
            // Removing this chip clears the place, which means the job runs on this computer
            // again.
            connect(chip, &Chip::removeRequested, &m_tray, [this] { m_tray.setPlace(std::nullopt); });
            break;
        case Kind::file:
            chip = new Chip(one.symbol, one.title, tr("Remove %1").arg(one.title), true, this);
            // The path is copied into the lambda because the entry it comes from is gone as soon
            // as m_shown is replaced.
            connect(chip, &Chip::removeRequested, &m_tray, [this, path = one.key] {
                // A copy of the list, so that the item handed to remove() stays valid while the
                // tray changes its own. If no item has this path any more, the click does nothing.
                const QList<Attachment> items = m_tray.items();
                for (const Attachment &item : items) {
                    if (item.file == path) {
                        m_tray.remove(item);
                        return;
                    }
                }
            });
            break;
        case Kind::task:
            chip = new Chip(one.symbol, one.title, tr("Remove %1").arg(one.title), true, this);
            connect(chip, &Chip::removeRequested, &m_tray, [this, id = one.key] {
                // The tray takes the task list as a whole, so the id is dropped from a copy, which
                // is then set; the other tasks keep their order.
                QList<QString> tasks = m_tray.tasks();
                tasks.removeAll(id);
                m_tray.setTasks(tasks);
            });
            break;
        }
        flow->addWidget(chip);
        // Shown now, not a turn later as a new child of a shown row would be: the box measures
        // the row's height from its shown chips when chipsChanged() arrives.
        chip->show();
        m_chips.append(chip);
    }
    // Sent last, when the old chips are out of the layout and the new ones are in it and shown, so
    // that a listener measures the finished row.
    Q_EMIT chipsChanged();
}

} // namespace talvo
