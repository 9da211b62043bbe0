#include "ui/pages/task/taskdecisionview.h"

#include "ui/design/askcard.h"
#include "ui/design/palette.h"

#include <QPainter>
#include <QVBoxLayout>

namespace talvo {

namespace {

constexpr qreal cardRadius = 18;
constexpr QMargins cardInsets{18, 16, 18, 18};

} // namespace

TaskDecisionView::TaskDecisionView(Leaks leaks, QWidget *parent)
    : QWidget(parent)
    , m_leaks(std::move(leaks))
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(cardInsets);
    hide();
}

void TaskDecisionView::update(const std::optional<Shown> &shown, bool busy)
{
    const bool remake = !m_shown || !shown || m_shown->identity != shown->identity;
    m_shown = shown;
    if (remake) {
        delete m_card;
        if (shown) {
            AskContent content;
            const CardSpec &spec = shown->spec;
            content.kind = spec.kind;
            content.failed = spec.failed;
            content.title = spec.title;
            content.happened = spec.happened;
            content.behindDetails = spec.behindDetails;
            if (spec.detail)
                content.detail = m_leaks.redact(*spec.detail);
            content.plan = spec.plan;
            content.options = spec.options;
            content.keyboardEnabled = shown->keyboard;
            content.hint = spec.hint;
            content.explains = true;
            content.onChoose = [this](const CardOption &option) { Q_EMIT chosen(option); };
            if (spec.hint)
                content.onHint = [this] { Q_EMIT hintRequested(); };
            if (spec.later)
                content.onLater = [this] { Q_EMIT laterRequested(); };
            m_card = new AskCard(std::move(content));
            m_column->addWidget(m_card);
        }
    }
    if (m_card)
        m_card->setBusy(busy);
    setVisible(shown.has_value());
}

void TaskDecisionView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::card);
    painter.drawRoundedRect(QRectF(rect()), cardRadius, cardRadius);
}

} // namespace talvo
