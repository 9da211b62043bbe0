#pragma once

// The character on the home page's stage: its page, transparent to the mouse, kept shown
// under a cover in the window's colour until the character is ready (the page draws its
// first frame only while its view is shown), with the pointer watch laid over it while the
// character is awake (the watch itself runs only while its window is exposed). Without a
// character, the still face. Assistive technology meets one element, "Talvo".

#include <QPointer>
#include <QWidget>

namespace talvo {

class PointerWatch;
class TalvoCharacter;

class OnStage : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize stageSize{280, 220};
    static constexpr int faceSize = 96;
    // The room the page's whole drawing takes at zoom 1: its halo, ring and working dots reach
    // past the page's square and sit below its middle, so the square alone would cut them.
    static constexpr QSizeF drawingRoom{206, 238};

    // The page's zoom on a stage of `size`: the whole drawing, never larger than drawn.
    static qreal zoomFor(QSize size);

    explicit OnStage(TalvoCharacter *character, QWidget *parent = nullptr);

    // Whether the page shows, rather than the cover.
    bool showsPage() const;
    // None without a character.
    PointerWatch *watch() const { return m_watch; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void follow();

    QPointer<TalvoCharacter> m_character;
    QWidget *m_cover = nullptr;
    QWidget *m_page = nullptr;
    QWidget *m_face = nullptr;
    PointerWatch *m_watch = nullptr;
};

} // namespace talvo
