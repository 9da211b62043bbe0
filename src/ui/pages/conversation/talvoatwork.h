#pragma once

// The work line under the thread while Talvo thinks or a step of its turn runs: the live
// face until words arrive, a shimmering "Thinking" or "Working", and why a stop failed.

#include "ui/design/ownground.h"

#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;

namespace talvo {

class Sheen;
class TalvoFaceLive;

class TalvoAtWork : public QWidget
{
    Q_OBJECT
public:
    TalvoAtWork(bool working, const std::optional<QString> &problem, bool face, QWidget *parent = nullptr);

    void set(bool working, const std::optional<QString> &problem, bool face);
    // The flat colour the line stands on, painted by its moving face and word.
    void setGround(Ground ground);
    QString word() const;
    TalvoFaceLive *face() const { return m_face; }
    QLabel *problem() const { return m_problem; }

private:
    bool m_working = false;
    TalvoFaceLive *m_face;
    Sheen *m_sheen = nullptr;
    QLabel *m_problem;
    QHBoxLayout *m_line;
    Ground m_ground;
};

} // namespace talvo
