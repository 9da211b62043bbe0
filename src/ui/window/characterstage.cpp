#include "ui/window/characterstage.h"

#include "ui/character/pointerfeed.h"
#include "ui/character/talvocharacter.h"
#include "ui/design/palette.h"
#include "ui/design/pointerwatch.h"
#include "ui/design/talvomark.h"

#include <QVBoxLayout>

namespace talvo {

CharacterStage::CharacterStage(TalvoCharacter &character, QWidget *parent)
    : QWidget(parent)
    , m_character(character)
    , m_still(new QWidget(this))
    , m_page(character.view())
    , m_watch(new PointerWatch(this))
{
    setFixedSize(stageSize);
    // The page draws its first frame only while its view is shown, so until then the view
    // stays beneath an opaque cover that holds the still mark.
    if (m_page) {
        m_page->setParent(this);
        m_page->lower();
    }
    m_still->setAutoFillBackground(true);
    QPalette colours = m_still->palette();
    colours.setColor(QPalette::Window, Palette::window);
    m_still->setPalette(colours);
    auto *mark = new TalvoMark(88);
    auto *centred = new QVBoxLayout(m_still);
    centred->addWidget(mark, 0, Qt::AlignCenter);
    feedCharacter(*m_watch, character);
    connect(&character, &TalvoCharacter::readyChanged, this, &CharacterStage::follow);
    connect(&character, &TalvoCharacter::pausedChanged, this, &CharacterStage::follow);
    follow();
}

bool CharacterStage::showsPage() const { return m_page && m_character.isReady(); }

void CharacterStage::follow()
{
    const bool page = showsPage();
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
    m_still->setGeometry(rect());
}

} // namespace talvo
