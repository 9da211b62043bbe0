/*
 * Builds the greeting and the talk lesson on a shared column. StepPage first lays down its problem
 * line and a stretch, and each add() slips an element in above them, so a page adds its parts from
 * top to bottom. The talk page makes its cards once; afterwards refresh() only shows or hides two
 * of them as the permission and the talk key's problem change, while the listening card looks
 * after itself.
 */
#include "ui/onboarding/pages.h"
#include "ui/design/fonts.h"
#include "ui/design/heading.h"
#include "ui/design/palette.h"
#include "ui/design/plainlabel.h"
#include "ui/design/talvomark.h"
#include "ui/onboarding/listeningcard.h"
#include "ui/onboarding/setupcard.h"
#include "ui/settings/setbuttonstyle.h"

#include "core/app/firstlaunchmodel.h"
#include "core/composer/talkkey.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace talvo {

namespace PageText {

QLabel *title(const QString &text, QWidget *parent)
{
    QLabel *label = makePlainLabel(text, systemFont(30, QFont::Bold), Palette::text, parent);
    label->setWordWrap(true);
    markAsHeading(label);
    return label;
}

QLabel *body(const QString &text, QWidget *parent)
{
    QLabel *label = makePlainLabel(text, systemFont(15), Palette::textSecondary, parent);
    label->setWordWrap(true);
    return label;
}

QLabel *footnote(const QString &text, QWidget *parent)
{
    QLabel *label = makePlainLabel(text, systemFont(12), Palette::textTertiary, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace PageText

StepPage::StepPage(FirstLaunchModel &model, int gap, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_column(new QVBoxLayout(this))
    , m_problem(makePlainLabel(QString(), systemFont(13), Palette::errorText, this))
{
    // A step shown takes the keys (never Tab's): a screen reader says it by its name.
    setFocusPolicy(Qt::ClickFocus);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(gap);
    m_problem->setWordWrap(true);
    // These two items must stay the column's last: the problem line, then a stretch that takes the
    // spare height and keeps the rest at the top.
    m_column->addWidget(m_problem);
    m_column->addStretch(1);
    connect(&m_model, &FirstLaunchModel::problemChanged, this, &StepPage::showProblem);
    showProblem();
}

// The count includes the problem line and the stretch, so count - 2 is the place just above the
// problem line. The first element goes in at 0 (2 items there), the second at 1 (3 items). Another
// item appended to m_column directly would break this sum.
void StepPage::add(QWidget *element) { m_column->insertWidget(m_column->count() - 2, element); }

void StepPage::showProblem()
{
    const std::optional<QString> &problem = m_model.problem();
    m_problem->setText(problem.value_or(QString()));
    // Hidden as well as emptied, so that without a problem the column has no blank line and no
    // extra gap.
    m_problem->setVisible(problem.has_value());
}

HelloPage::HelloPage(FirstLaunchModel &model, QWidget *parent)
    : StepPage(model, 16, parent)
{
    auto *mark = new TalvoMark(72, this);
    // The column has one spacing for all its elements, so the mark gets a holder whose bottom
    // margin widens the space to the title: 8 + 16 = 24 pixels.
    auto *markRoom = new QWidget(this);
    auto *markColumn = new QVBoxLayout(markRoom);
    markColumn->setContentsMargins(0, 0, 0, 8);
    markColumn->addWidget(mark, 0, Qt::AlignLeft);
    add(markRoom);
    // Set before the title is made, because the title takes its text from accessibleName().
    setAccessibleName(tr("Hi, I'm Talvo."));
    add(PageText::title(accessibleName(), this));
    add(PageText::body(tr("I hand your coding work to the agents you already use: Claude Code, Codex and Cursor. "
                          "They run on this computer, with your own logins, in their own copies of your "
                          "repositories, and I tell you when they're done."),
                       this));
    add(PageText::body(tr("Two minutes and we're set. You can skip any step."), this));
}

TalkPage::TalkPage(FirstLaunchModel &model, TalkKey *talkKey, QWidget *parent)
    : StepPage(model, 16, parent)
    , m_talkKey(talkKey)
{
    const QString key = TalkKey::keyName();
    setAccessibleName(tr("Hold %1 to talk").arg(key));
    add(PageText::title(accessibleName(), this));
    // The single arg() call fills every %1 in the text.
    add(PageText::body(tr("Hold %1, say hi, and let go. Talvo listens only while you hold it. %1+Space keeps "
                          "listening until you press %1 again.")
                           .arg(key),
                       this));

    // Made without a parent: the row's layout takes the button over, and the card's layout takes
    // the row.
    auto *allow = new QPushButton(tr("Allow"));
    SetButtonStyle::apply(allow);
    allow->setAutoDefault(false);
    connect(allow, &QPushButton::clicked, this, [this] { m_model.permissions().askForAccessibility(); });
    m_accessibility = new SetupCard(
        new SetupRow(QStringLiteral("keyboard"), tr("Accessibility"),
                     {tr("So Talvo notices you holding %1 in any app. It reads no other keys.").arg(key)}, allow),
        this);
    add(m_accessibility);

    m_keyCard = new SetupCard(new SetupRow(QStringLiteral("keyboard"), tr("Talk key"), {}, nullptr), this);
    add(m_keyCard);

    m_listening = new ListeningCard(model, this);
    add(m_listening);

    connect(&m_model.permissions(), &Permissions::accessibilityChanged, this, &TalkPage::refresh);
    // A null key has no signal to follow. The key may also be destroyed later, which is why
    // refresh() checks the pointer again.
    if (m_talkKey)
        connect(m_talkKey, &TalkKey::problemChanged, this, &TalkPage::refresh);
    refresh();
}

void TalkPage::refresh()
{
    m_accessibility->setVisible(!m_model.permissions().accessibility());
    const std::optional<QString> problem = m_talkKey ? m_talkKey->problem() : std::nullopt;
    m_keyCard->setVisible(problem.has_value());
    // One line while there is a problem and none otherwise, so a hidden card keeps no old text.
    m_keyCard->row()->setLines(problem ? QList<QString>{*problem} : QList<QString>{});
}

} // namespace talvo
