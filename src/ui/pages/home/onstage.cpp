/*
 * Puts the character's own view on the stage, or a still face when there is no character. The
 * constructor takes the view in as a child and lays two siblings over it, a cover and a pointer
 * watch. From then on follow() decides, from the character's ready and paused states, whether the
 * cover hides the page and whether the watch counts as showing. resizeEvent() keeps the layers in
 * one frame and the page's zoom in step with it.
 */
#include "ui/pages/home/onstage.h"

#include "ui/character/pointerfeed.h"
#include "ui/character/talvocharacter.h"
#include "ui/design/palette.h"
#include "ui/design/pointerwatch.h"
#include "ui/design/talvoface.h"

#include <QAccessibleWidget>

#include <algorithm>

namespace talvo {

namespace {

// The character is a picture, read as one with nothing inside it: the web page under it would
// otherwise be read too, its document saying it has the keyboard whatever has.
class StageAccessible : public QAccessibleWidget
{
public:
    explicit StageAccessible(QWidget *stage)
        : QAccessibleWidget(stage, QAccessible::Graphic)
    {
    }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
};

// Qt may ask about objects of other classes too; null leaves them to the other factories.
QAccessibleInterface *stageAccessible(const QString &className, QObject *object)
{
    if (className != QLatin1String(OnStage::staticMetaObject.className()) || !object || !object->isWidgetType())
        return nullptr;
    return new StageAccessible(static_cast<QWidget *>(object));
}

} // namespace

OnStage::OnStage(TalvoCharacter *character, QWidget *parent)
    : QWidget(parent)
    , m_character(character)
{
    // The static's initialiser runs once in the process, so a second stage does not install the
    // factory again.
    static const bool installed = [] {
        QAccessible::installFactory(stageAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setAccessibleName(tr("Talvo"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The early return leaves the page, the cover and the watch null, which is why follow() and
    // resizeEvent() test for them.
    if (!character) {
        m_face = new TalvoFace(faceSize, this);
        m_face->setAccessibleName(QString());
        return;
    }
    m_page = character->view();
    if (m_page) {
        // Giving a widget a new parent hides it, so the show() below is needed for the page to
        // draw at all.
        m_page->setParent(this);
        m_page->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_page->lower();
        m_page->show();
    }
    m_cover = new QWidget(this);
    m_cover->setAutoFillBackground(true);
    QPalette colours = m_cover->palette();
    colours.setColor(QPalette::Window, Palette::window);
    m_cover->setPalette(colours);
    m_watch = new PointerWatch(this);
    feedCharacter(*m_watch, *character);
    connect(character, &TalvoCharacter::readyChanged, this, &OnStage::follow);
    connect(character, &TalvoCharacter::pausedChanged, this, &OnStage::follow);
    follow();
}

bool OnStage::showsPage() const { return m_page && m_character && m_character->isReady(); }

void OnStage::follow()
{
    if (!m_watch)
        return;
    const bool page = showsPage();
    if (m_page)
        m_page->setProperty("zoomFactor", zoomFor(size())); // a load may have reset it
    // The page stays shown under the cover. The order of the two raises matters: the cover over
    // the page, then the watch over both.
    m_cover->setVisible(!page);
    m_cover->raise();
    m_watch->raise();
    // The page's client coordinates are the watch's: same frame.
    m_watch->setShowing(page && !m_character->isPaused());
}

qreal OnStage::zoomFor(QSize size)
{
    // The tighter side decides. A stage of 280 by 220 gives 280/206 = 1.36 and 220/238 = 0.92, so
    // the zoom is 0.92; one of 50 by 50 would give 0.21 and is held at 0.25.
    return std::clamp(std::min(size.width() / drawingRoom.width(), size.height() / drawingRoom.height()), 0.25, 1.0);
}

void OnStage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_page) {
        m_page->setGeometry(rect());
        // The web view's own property: this library does not link the web engine.
        m_page->setProperty("zoomFactor", zoomFor(size()));
    }
    if (m_cover)
        m_cover->setGeometry(rect());
    if (m_watch)
        m_watch->setGeometry(rect());
    if (m_face)
        m_face->move((width() - m_face->width()) / 2, (height() - m_face->height()) / 2);
}

} // namespace talvo
