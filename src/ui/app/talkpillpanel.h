#pragma once

#include "core/app/talkpillhost.h"

#include <QWidget>

namespace talvo {

class IslandModel;
class TalkPill;

// The floating window of the talk pill: frameless, translucent, on top, never focused and
// never in the way of the pointer. Placed at the top centre of the pointer's screen.
class TalkPillPanel
    : public QWidget
    , public TalkPillHost
{
    Q_OBJECT
public:
    static constexpr QSize panelSize{460, 160};

    explicit TalkPillPanel(IslandModel &model, QWidget *parent = nullptr);

    TalkPill &pill() const { return *m_pill; }

    // TalkPillHost
    void show() override;
    void hide() override;
    bool isVisible() const override;
    void announce(const QString &text) override;

    // Where the panel goes on a screen's available area.
    static QPoint placement(const QRect &available);

private:
    TalkPill *m_pill;
};

} // namespace talvo
