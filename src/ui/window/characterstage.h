#pragma once

// The home page's stage: the character's page once it is ready (the still mark until then),
// with the pointer watch laid over it while the character is awake.

#include <QWidget>

namespace talvo {

class PointerWatch;
class TalvoCharacter;

class CharacterStage : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize stageSize{280, 220};

    explicit CharacterStage(TalvoCharacter &character, QWidget *parent = nullptr);

    // Whether the page shows, rather than the still mark.
    bool showsPage() const;
    PointerWatch *watch() const { return m_watch; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void follow();

    TalvoCharacter &m_character;
    QWidget *m_still;
    QWidget *m_page;
    PointerWatch *m_watch;
};

} // namespace talvo
