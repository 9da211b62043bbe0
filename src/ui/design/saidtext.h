#pragma once

// What an agent said: paragraphs and bullet lists with inline Markdown, code, links,
// references and paths picked out, selectable, and its last words dimmed while they fade in.

#include <QColor>
#include <QList>
#include <QUrl>
#include <QWidget>

class QVBoxLayout;

namespace talvo {

class TextBlock;

class SaidText : public QWidget
{
    Q_OBJECT
public:
    explicit SaidText(const QString &text = QString(), const QColor &color = QColor(), bool plain = false,
                      QWidget *parent = nullptr);

    // `fading`: opacities of the last words, the last entry for the last word.
    void setContent(const QString &text, const QList<double> &fading = {});
    void setColor(const QColor &color);

    QString text() const { return m_text; }
    const QList<double> &fading() const { return m_fading; }
    // The text pieces shown, in order, bullets left out: one per paragraph or bullet row.
    QList<TextBlock *> pieces() const { return m_pieces; }

Q_SIGNALS:
    // A link in the text was clicked; nothing follows it unless the host does.
    void linkActivated(const QUrl &url);

private:
    void rebuild();
    void fill();

    QString m_text;
    QColor m_color;
    bool m_plain;
    QList<double> m_fading;
    QVBoxLayout *m_layout;
    QList<int> m_shape; // rows per block, 0 for a paragraph: the widgets are reused while it holds
    QList<TextBlock *> m_pieces;
};

} // namespace talvo
