#pragma once

#include <QWidget>

namespace talvo {

class IslandModel;

// The talk pill's content: the stage of a spoken request and the short reply, read from
// the model and repainted on its changes.
class TalkPill : public QWidget
{
    Q_OBJECT
public:
    explicit TalkPill(IslandModel &model, QWidget *parent = nullptr);

    // The stage's words: "Listening…", "Thinking…", or the reply.
    QString text() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The capsule's rectangle inside the widget, sized to its text.
    QRectF capsule() const;

    IslandModel &m_model;
};

} // namespace talvo
