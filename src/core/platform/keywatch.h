#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace talvo {

// Why keys outside Talvo's windows cannot be had.
enum class KeyFailure {
    noDisplay, // no X server to reach, or one without XInput 2.1
    wayland, // the session keeps other windows' keys to itself
    taken, // another application holds the chord
};

// Watches the keyboard and the mouse of the whole X desktop through raw XInput 2 events on
// the root window, over a connection of its own. It keeps what a key is to talking (its
// role), never which key it was. While asked, it grabs Escape and Ctrl+Alt+Space from every
// other application.
class KeyWatch : public QObject
{
    Q_OBJECT
public:
    enum class Role { control, alt, shift, super, space, escape, other };

    explicit KeyWatch(QObject *parent = nullptr);
    ~KeyWatch() override;

    // Connects and starts watching, or says why it cannot. A second call answers the same.
    std::optional<KeyFailure> start();
    bool watching() const;

    void setGrabs(bool escape, bool controlAltSpace);

Q_SIGNALS:
    void modifiersChanged(bool control, bool alt, bool shift, bool super);
    void keyDown(talvo::KeyWatch::Role role, bool repeat);
    void keyUp(talvo::KeyWatch::Role role);
    void buttonDown(int button);

private:
    struct X;
    void readEvents();
    // A key went down or up, seen raw or through one of our grabs.
    void key(quint8 code, bool press, quint32 time);

    std::unique_ptr<X> m_x;
    std::optional<std::optional<KeyFailure>> m_started;
};

// One chord grabbed on the X root window, whatever application is in front. Caps Lock and
// Num Lock do not matter.
class GlobalHotKey : public QObject
{
    Q_OBJECT
public:
    enum Modifier : quint16 { shift = 1, control = 4, alt = 8, super = 64 }; // the X modifier masks

    GlobalHotKey(quint32 keysym, quint16 modifiers, QObject *parent = nullptr);
    ~GlobalHotKey() override;

    // Grabs the chord, or says why it cannot. A second call answers the same.
    std::optional<KeyFailure> start();

Q_SIGNALS:
    void pressed();

private:
    struct X;
    void readEvents();

    quint32 m_keysym;
    quint16 m_modifiers;
    std::unique_ptr<X> m_x;
    std::optional<std::optional<KeyFailure>> m_started;
};

} // namespace talvo
