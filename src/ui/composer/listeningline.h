#pragma once

// The card of a voice talk while it happens: a "Listening" heading, the words heard so far
// (or why listening failed), and how to send them with the key in use. It only reads Voice.

#include <QPointer>
#include <QWidget>

class QLabel;

namespace talvo {

class Voice;

class ListeningLine : public QWidget
{
    Q_OBJECT
public:
    explicit ListeningLine(Voice &voice, QWidget *parent = nullptr);

    // The last line: how to send, or that the words are being written down.
    static QString hint(bool finishing, bool handsFree, const QString &key);

    QLabel *heading() const { return m_heading; }
    QLabel *mainLine() const { return m_main; }
    QLabel *hintLine() const { return m_hint; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    QPointer<Voice> m_voice;
    QLabel *m_heading;
    QLabel *m_main;
    QLabel *m_hint;
    bool m_stale = true; // changed while hidden: read again when shown
};

} // namespace talvo
