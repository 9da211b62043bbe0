#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace talvo {

class SetAbout;

// One row of a settings card: the label (with its optional explanation) in a column that
// takes the width the control leaves and wraps, and the control at its own size beside it,
// centred, or at the top when `controlOnTop`. At least 56 px high, taller when the words need
// it. The label names the control for assistive technology.
class SetRow : public QWidget
{
    Q_OBJECT
public:
    SetRow(const QString &label, QWidget *control, std::optional<QString> about = std::nullopt,
           bool controlOnTop = false, QWidget *parent = nullptr);

    // Changed in place; an empty label or no explanation takes no room.
    void setLabel(const QString &label);
    void setAbout(const std::optional<QString> &about);
    void setLabelColor(const QColor &color);
    // A warning or a failure told under the label.
    void setAboutColor(const QColor &color);
    // A line of its own under the explanation, in the label's column: a key to read out, say.
    void addLine(QWidget *line);
    QString label() const;
    std::optional<QString> about() const;
    QLabel &labelView() const { return *m_label; }
    QWidget *control() const { return m_control; }

private:
    QLabel *m_label;
    SetAbout *m_about;
    QVBoxLayout *m_labels;
    QWidget *m_control;
};

} // namespace talvo
