#pragma once

#include <QObject>

namespace talvo {

// Whether Talvo may notice the talk key held in any application. This desktop has no
// per-application trust to grant, so the answer is always yes and asking shows nothing.
// Main thread.
class Permissions : public QObject
{
    Q_OBJECT
public:
    explicit Permissions(QObject *parent = nullptr);

    bool accessibility() const { return m_accessibility; }

    // Reads the trust again; prompts nothing and opens nothing.
    void askForAccessibility();
    void refresh();

Q_SIGNALS:
    void accessibilityChanged(bool trusted);

private:
    void setAccessibility(bool trusted);

    bool m_accessibility = false;
};

} // namespace talvo
