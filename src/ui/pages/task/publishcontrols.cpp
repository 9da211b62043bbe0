/*
 * Shows one of three faces of publishing under an optional error line: a hint, a publish button,
 * or a sentence with its confirm and decline buttons. The widgets are built once, and update then
 * shows, hides and rewords them. Clicks leave as signals, so the owner does the work. The
 * confirmed signal carries m_shown, which update sets together with the label, so what is emitted
 * is what the label says.
 */
#include "ui/pages/task/publishcontrols.h"

#include "ui/design/actionrunner.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/pillbutton.h"
#include "ui/design/plainlabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace talvo {

PublishControls::PublishControls(QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Metrics::gap);
    m_error = makePlainLabel(QString(), fontFor(FontRole::caption), Palette::orange);
    m_error->setWordWrap(true);
    column->addWidget(m_error);
    m_phone = makePlainLabel(tr("Publish from your phone"), fontFor(FontRole::caption), Palette::textTertiary);
    column->addWidget(m_phone);
    m_publish = new PillButton(tr("Publish"), true);
    column->addWidget(m_publish, 0, Qt::AlignLeft);

    m_confirmation = new QWidget;
    auto *asking = new QVBoxLayout(m_confirmation);
    asking->setContentsMargins(0, 0, 0, 0);
    asking->setSpacing(Metrics::wideGap);
    m_sentence = makePlainLabel(QString(), fontFor(FontRole::title), Palette::text);
    m_sentence->setWordWrap(true);
    m_sentence->setTextInteractionFlags(Qt::TextSelectableByMouse);
    asking->addWidget(m_sentence);
    m_problem = makePlainLabel(QString(), fontFor(FontRole::caption), Palette::errorText);
    m_problem->setWordWrap(true);
    asking->addWidget(m_problem);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(Metrics::gap);
    m_confirm = new PillButton(tr("Publish"), true);
    m_notNow = new PillButton(tr("Not now"), false, false, true);
    buttons->addWidget(m_confirm);
    buttons->addWidget(m_notNow);
    buttons->addStretch(1);
    asking->addLayout(buttons);
    column->addWidget(m_confirmation);

    connect(m_publish, &QAbstractButton::clicked, this, &PublishControls::publishRequested);
    // m_shown is read at the click, not when the connection is made, so the signal carries the
    // sentence of the latest asking update.
    connect(m_confirm, &QAbstractButton::clicked, this, [this] { Q_EMIT confirmed(m_shown); });
    connect(m_notNow, &QAbstractButton::clicked, this, &PublishControls::declined);
}

void PublishControls::update(const TaskPageRules::Publish &publish, const std::optional<QString> &action,
                             const std::optional<QString> &problem, bool busy)
{
    using Face = TaskPageRules::Publish::Face;
    m_error->setText(publish.error.value_or(QString()));
    // The error has its own condition, so it can stand over whichever face shows.
    m_error->setVisible(publish.error.has_value());
    // At most one of these three is visible, since face holds one value; another value hides them
    // all.
    m_phone->setVisible(publish.face == Face::phone);
    m_publish->setVisible(publish.face == Face::ready);
    m_confirmation->setVisible(publish.face == Face::asking);
    if (publish.face == Face::ready)
        m_publish->setText(publish.button);
    // The confirmation is filled only while asking; on another face it is hidden and keeps its old
    // words.
    if (publish.face == Face::asking) {
        m_shown = action.value_or(QString());
        m_sentence->setText(m_shown);
        m_confirm->setText(publish.button);
        showProblem(*m_problem, problem);
    }
    // The casts give the braced list one element type, which the loop needs to deduce it.
    for (QWidget *button :
         {static_cast<QWidget *>(m_publish), static_cast<QWidget *>(m_confirm), static_cast<QWidget *>(m_notNow)})
        button->setEnabled(!busy);
}

} // namespace talvo
