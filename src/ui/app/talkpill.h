#pragma once

#include "core/composer/talkturn.h"

#include <QWidget>

#include <optional>

namespace talvo {

class IslandModel;

// The recent microphone levels as bars, newest right; hidden from assistive technology.
class Waveform
{
public:
    static constexpr int shown = 12;
    static constexpr qreal barWidth = 2.5;
    static constexpr qreal gap = 2;
    static constexpr qreal height = 16;

    static qreal barHeight(float level) { return 3 + 13 * qreal(level); }
    static qreal width(qsizetype bars) { return bars ? bars * barWidth + (bars - 1) * gap : 0; }
    // Paints the last `shown` levels into `frame`, centred on its height.
    static void paint(QPainter &painter, const QRectF &frame, const QList<float> &levels);
};

// The talk pill's content: the reply (or a word about a talk that heard nothing), then the
// stage's line (the words heard, "Thinking") with its waveform or dot, read from the model and
// repainted on its changes.
class TalkPill : public QWidget
{
    Q_OBJECT
public:
    explicit TalkPill(IslandModel &model, QWidget *parent = nullptr);

    // The stage's line: none for a reply or no stage.
    static std::optional<QString> line(const std::optional<TalkStage> &stage, const QString &words,
                                       const std::optional<QString> &problem);
    std::optional<QString> line() const;
    // The reply, else the sentence about the talk that just ended.
    std::optional<QString> reply() const;
    // The line as shown: at most two lines of `width`, its beginning cut so the latest words stay.
    static QString headTruncated(const QString &text, const QFont &font, qreal width);

    // What the pill says, for assistive technology and tests: the reply and the line.
    QString text() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Layout;
    Layout layOut() const;
    void changed();

    IslandModel &m_model;
};

} // namespace talvo
