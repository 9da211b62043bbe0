#include "ui/window/characterstage.h"

#include "ui/character/pointerfeed.h"
#include "ui/character/talvocharacter.h"
#include "ui/design/pointerwatch.h"
#include "ui/design/talvomark.h"

namespace talvo {

CharacterStage::CharacterStage(TalvoCharacter &character, QWidget *parent)
    : QWidget(parent), m_character(character), m_still(new TalvoMark(88, this)), m_page(character.view()),
      m_watch(new PointerWatch(this))
{
    setFixedSize(stageSize);
    if (m_page) {
        m_page->setParent(this);
        m_page->hide();
    }
    feedCharacter(*m_watch, character);
    connect(&character, &TalvoCharacter::readyChanged, this, &CharacterStage::follow);
    connect(&character, &TalvoCharacter::pausedChanged, this, &CharacterStage::follow);
    follow();
}

bool CharacterStage::showsPage() const
{
    return m_page && m_character.isReady();
}

void CharacterStage::follow()
{
    const bool page = showsPage();
    if (m_page)
        m_page->setVisible(page);
    m_still->setVisible(!page);
    m_watch->raise();
    // The page's client coordinates are the watch's: same frame.
    m_watch->setShowing(page && !m_character.isPaused());
}

void CharacterStage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_page)
        m_page->setGeometry(rect());
    m_watch->setGeometry(rect());
    m_still->move((width() - m_still->width()) / 2, (height() - m_still->height()) / 2);
}

} // namespace talvo
