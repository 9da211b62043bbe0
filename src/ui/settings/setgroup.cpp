/*
 * Stacks a heading, a card of rows, a problem note and a footer note in one column. The labels
 * themselves hold the optional texts: showNote() hides a label for a missing value, and problem()
 * and footer() turn a hidden label back into an empty optional. The layout gives a hidden label no
 * room.
 */
#include "ui/settings/setgroup.h"

#include "ui/design/heading.h"
#include "ui/design/lineinview.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/settings/setabout.h"
#include "ui/settings/setcard.h"

#include <QVBoxLayout>

namespace talvo {

namespace {

// A note under the card, with its room to the card and the page's edges.
SetAbout *note(const QColor &color, QWidget *parent)
{
    auto *made = new SetAbout(QString(), color, parent);
    made->setContentsMargins(Metrics::setNoteInsets);
    made->hide();
    return made;
}

// Visibility follows the presence of a value, not its words: nullopt hides the label, while an
// empty string still shows it. The text goes in first, so the label never appears with its old
// words.
void showNote(QLabel *label, const std::optional<QString> &text)
{
    label->setText(text.value_or(QString()));
    label->setVisible(text.has_value());
}

} // namespace

SetHeading::SetHeading(const QString &text, QWidget *parent)
    : SetText(parent)
{
    markAsHeading(this);
    makeSetText(this, fontFor(FontRole::groupHeading), Palette::white80);
    setContentsMargins(Metrics::setHeadingInsets);
    setWordWrap(true);
    setText(text);
}

SetGroup::SetGroup(std::optional<QString> title, std::optional<QString> footer, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, Metrics::setGroupGap);
    layout->setSpacing(0);
    m_heading = new SetHeading(QString(), this);
    layout->addWidget(m_heading);
    m_card = new SetCard(this);
    layout->addWidget(m_card);
    // The problem comes first: it is why the user looks here.
    m_problem = note(Palette::errorText, this);
    scrollsIntoViewWhenShown(*m_problem);
    layout->addWidget(m_problem);
    m_footer = note(Palette::textTertiary, this);
    layout->addWidget(m_footer);
    // The heading was made empty but not hidden. setTitle() settles its words, its visibility and
    // the card's accessible name together.
    setTitle(title);
    setFooter(footer);
}

void SetGroup::addRow(QWidget *row) { m_card->addRow(row); }

void SetGroup::setCards(bool cards) { m_card->setFilled(cards); }

bool SetGroup::isCard() const { return m_card->isFilled(); }

void SetGroup::setTitle(const std::optional<QString> &title)
{
    showNote(m_heading, title);
    // Read when the card holds the focus, after a removal.
    m_card->setAccessibleName(title.value_or(QString()));
}

void SetGroup::setFooter(const std::optional<QString> &footer) { showNote(m_footer, footer); }

void SetGroup::setProblem(std::optional<QString> problem) { showNote(m_problem, problem); }

std::optional<QString> SetGroup::problem() const
{
    // isHidden() is about this label alone. Testing isVisible() instead would lose a problem set
    // while the page or window around it is not shown.
    return m_problem->isHidden() ? std::nullopt : std::optional<QString>(m_problem->text());
}

std::optional<QString> SetGroup::footer() const
{
    return m_footer->isHidden() ? std::nullopt : std::optional<QString>(m_footer->text());
}

} // namespace talvo
