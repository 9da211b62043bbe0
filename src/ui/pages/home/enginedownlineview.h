#pragma once

// The home page's line about the runner on this computer: the sentence from its model,
// in orange after a warning mark, and "Try Again". Hidden while the model says so.

#include <QWidget>

class QLabel;

namespace talvo {

class EngineDownLine;
class PillButton;

class EngineDownLineView : public QWidget
{
    Q_OBJECT
public:
    explicit EngineDownLineView(EngineDownLine &line, QWidget *parent = nullptr);

    QString sentence() const;

private:
    void showLine();

    EngineDownLine &m_line;
    QWidget *m_block;
    QLabel *m_sentence;
    PillButton *m_tryAgain;
};

} // namespace talvo
