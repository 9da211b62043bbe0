#include "core/platform/keywatch.h"

#include "core/platform/desktopsession.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <cstdlib>

namespace talvo {

namespace {

// Caps Lock and Num Lock ride along with any chord: grab it under each of their mixes.
constexpr std::array<quint16, 4> lockMixes{0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

struct Connection
{
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;

    ~Connection()
    {
        if (connection)
            xcb_disconnect(connection);
    }
    bool open()
    {
        connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection))
            return false;
        const xcb_setup_t *setup = xcb_get_setup(connection);
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
        if (!screens.rem)
            return false;
        root = screens.data->root;
        return true;
    }
};

// The keycodes of each keysym in the core keyboard's map, read once.
struct KeyMap
{
    std::array<xkb_keysym_t, 256> symbols{};

    bool read(xcb_connection_t *connection)
    {
        if (!xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                         XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
            return false;
        xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        if (!context)
            return false;
        const int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
        xkb_keymap *keymap = device < 0
            ? nullptr
            : xkb_x11_keymap_new_from_device(context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (keymap) {
            xkb_state *state = xkb_state_new(keymap); // no modifiers: each key's own symbol
            for (xkb_keycode_t code = 8; code < symbols.size(); ++code)
                symbols[code] = state ? xkb_state_key_get_one_sym(state, code) : XKB_KEY_NoSymbol;
            xkb_state_unref(state);
            xkb_keymap_unref(keymap);
        }
        xkb_context_unref(context);
        return keymap != nullptr;
    }
    std::optional<xcb_keycode_t> codeOf(xkb_keysym_t symbol) const
    {
        for (std::size_t code = 8; code < symbols.size(); ++code) {
            if (symbols[code] == symbol)
                return xcb_keycode_t(code);
        }
        return std::nullopt;
    }
};

KeyWatch::Role roleOf(xkb_keysym_t symbol)
{
    switch (symbol) {
    case XKB_KEY_Control_L:
    case XKB_KEY_Control_R:
        return KeyWatch::Role::control;
    case XKB_KEY_Alt_L:
    case XKB_KEY_Alt_R:
    case XKB_KEY_Meta_L:
    case XKB_KEY_Meta_R:
        return KeyWatch::Role::alt;
    case XKB_KEY_Shift_L:
    case XKB_KEY_Shift_R:
        return KeyWatch::Role::shift;
    case XKB_KEY_Super_L:
    case XKB_KEY_Super_R:
    case XKB_KEY_Hyper_L:
    case XKB_KEY_Hyper_R:
        return KeyWatch::Role::super;
    case XKB_KEY_space:
        return KeyWatch::Role::space;
    case XKB_KEY_Escape:
        return KeyWatch::Role::escape;
    default:
        return KeyWatch::Role::other;
    }
}

void grab(xcb_connection_t *connection, xcb_window_t root, xcb_keycode_t code, quint16 modifiers, bool on)
{
    for (quint16 locks : lockMixes) {
        if (on)
            xcb_grab_key(connection, 1, root, modifiers | locks, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        else
            xcb_ungrab_key(connection, code, root, modifiers | locks);
    }
}

} // namespace

struct KeyWatch::X
{
    Connection x;
    std::array<Role, 256> roles{};
    std::array<bool, 256> down{};
    std::optional<xcb_keycode_t> escape;
    std::optional<xcb_keycode_t> space;
    uint8_t xinput = 0; // the extension's major opcode
    // The last key event taken: the press that starts one of our grabs comes twice, raw and
    // as the grab's core event, with the same key and time.
    struct Seen
    {
        uint8_t code = 0;
        bool press = false;
        xcb_timestamp_t time = 0;
        bool operator==(const Seen &) const = default;
    };
    std::optional<Seen> last;
    bool grabbingEscape = false;
    bool grabbingSpace = false;
    std::unique_ptr<QSocketNotifier> notifier;
};

KeyWatch::KeyWatch(QObject *parent)
    : QObject(parent)
{
}

KeyWatch::~KeyWatch()
{
    if (watching())
        setGrabs(false, false);
}

bool KeyWatch::watching() const { return m_started && !*m_started; }

std::optional<KeyFailure> KeyWatch::start()
{
    if (m_started)
        return *m_started;
    auto failed = [this](KeyFailure failure) {
        m_x.reset();
        m_started = std::optional<KeyFailure>(failure);
        return failure;
    };
    if (isWaylandSession())
        return failed(KeyFailure::wayland);
    m_x = std::make_unique<X>();
    if (!m_x->x.open())
        return failed(KeyFailure::noDisplay);
    xcb_connection_t *connection = m_x->x.connection;
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_input_id);
    if (!extension || !extension->present)
        return failed(KeyFailure::noDisplay);
    m_x->xinput = extension->major_opcode;
    auto *version = xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 1), nullptr);
    const bool recent = version
        && (version->major_version > 2 || (version->major_version == 2 && version->minor_version >= 1));
    std::free(version);
    if (!recent)
        return failed(KeyFailure::noDisplay);
    KeyMap map;
    if (!map.read(connection))
        return failed(KeyFailure::noDisplay);
    for (std::size_t code = 0; code < m_x->roles.size(); ++code)
        m_x->roles[code] = roleOf(map.symbols[code]);
    m_x->escape = map.codeOf(XKB_KEY_Escape);
    m_x->space = map.codeOf(XKB_KEY_space);

    struct
    {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
                XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE
                    | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
    xcb_void_cookie_t selecting = xcb_input_xi_select_events_checked(connection, m_x->x.root, 1, &selection.head);
    if (xcb_generic_error_t *error = xcb_request_check(connection, selecting)) {
        std::free(error);
        return failed(KeyFailure::noDisplay);
    }
    m_x->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
    connect(m_x->notifier.get(), &QSocketNotifier::activated, this, &KeyWatch::readEvents);
    m_started = std::optional<KeyFailure>();
    // Waiting for the replies above may have queued events the socket will not tell of.
    QMetaObject::invokeMethod(this, &KeyWatch::readEvents, Qt::QueuedConnection);
    return std::nullopt;
}

void KeyWatch::setGrabs(bool escape, bool controlAltSpace)
{
    if (!m_x)
        return;
    xcb_connection_t *connection = m_x->x.connection;
    if (escape != m_x->grabbingEscape && m_x->escape) {
        m_x->grabbingEscape = escape;
        if (escape)
            xcb_grab_key(connection, 1, m_x->x.root, XCB_MOD_MASK_ANY, *m_x->escape, XCB_GRAB_MODE_ASYNC,
                         XCB_GRAB_MODE_ASYNC);
        else
            xcb_ungrab_key(connection, *m_x->escape, m_x->x.root, XCB_MOD_MASK_ANY);
    }
    if (controlAltSpace != m_x->grabbingSpace && m_x->space) {
        m_x->grabbingSpace = controlAltSpace;
        grab(connection, m_x->x.root, *m_x->space, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, controlAltSpace);
    }
    xcb_flush(connection);
}

void KeyWatch::readEvents()
{
    if (!m_x)
        return;
    QPointer<KeyWatch> self(this);
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_x->x.connection)) {
        const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> held(event, &std::free);
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
            // The keys of our own grabs come as core events: the server sends the client holding
            // a grab no raw events for it, and a release missed would leave the key down for good.
            auto *core = reinterpret_cast<xcb_key_press_event_t *>(event);
            key(core->detail, type == XCB_KEY_PRESS, core->time);
        } else if (type == XCB_GE_GENERIC) {
            auto *generic = reinterpret_cast<xcb_ge_generic_event_t *>(event);
            if (generic->extension != m_x->xinput)
                continue;
            auto *raw = reinterpret_cast<xcb_input_raw_key_press_event_t *>(event);
            switch (generic->event_type) {
            case XCB_INPUT_RAW_KEY_PRESS:
            case XCB_INPUT_RAW_KEY_RELEASE:
                key(uint8_t(raw->detail), generic->event_type == XCB_INPUT_RAW_KEY_PRESS, raw->time);
                break;
            case XCB_INPUT_RAW_BUTTON_PRESS:
                Q_EMIT buttonDown(int(raw->detail));
                break;
            default:
                continue;
            }
        }
        if (!self || !m_x)
            return;
    }
}

void KeyWatch::key(quint8 code, bool press, quint32 time)
{
    const X::Seen seen{code, press, time};
    if (m_x->last == seen)
        return;
    m_x->last = seen;
    QPointer<KeyWatch> self(this);
    const Role role = m_x->roles[code];
    const bool modifier = role == Role::control || role == Role::alt || role == Role::shift || role == Role::super;
    if (press) {
        const bool repeat = std::exchange(m_x->down[code], true);
        if (!modifier)
            Q_EMIT keyDown(role, repeat);
    } else {
        m_x->down[code] = false;
        if (!modifier)
            Q_EMIT keyUp(role);
    }
    if (!self || !m_x || !modifier)
        return;
    bool held[4] = {};
    for (std::size_t key = 0; key < m_x->down.size(); ++key) {
        if (m_x->down[key] && m_x->roles[key] <= Role::super)
            held[int(m_x->roles[key])] = true;
    }
    Q_EMIT modifiersChanged(held[0], held[1], held[2], held[3]);
}

struct GlobalHotKey::X
{
    Connection x;
    xcb_keycode_t code = 0;
    std::unique_ptr<QSocketNotifier> notifier;
};

GlobalHotKey::GlobalHotKey(quint32 keysym, quint16 modifiers, QObject *parent)
    : QObject(parent)
    , m_keysym(keysym)
    , m_modifiers(modifiers)
{
}

GlobalHotKey::~GlobalHotKey()
{
    if (m_x && m_started && !*m_started) {
        grab(m_x->x.connection, m_x->x.root, m_x->code, m_modifiers, false);
        xcb_flush(m_x->x.connection);
    }
}

std::optional<KeyFailure> GlobalHotKey::start()
{
    if (m_started)
        return *m_started;
    auto failed = [this](KeyFailure failure) {
        m_x.reset();
        m_started = std::optional<KeyFailure>(failure);
        return failure;
    };
    if (isWaylandSession())
        return failed(KeyFailure::wayland);
    m_x = std::make_unique<X>();
    if (!m_x->x.open())
        return failed(KeyFailure::noDisplay);
    xcb_connection_t *connection = m_x->x.connection;
    KeyMap map;
    if (!map.read(connection))
        return failed(KeyFailure::noDisplay);
    const std::optional<xcb_keycode_t> code = map.codeOf(m_keysym);
    if (!code)
        return failed(KeyFailure::noDisplay);
    m_x->code = *code;
    bool taken = false;
    for (quint16 locks : lockMixes) {
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(connection, 1, m_x->x.root, m_modifiers | locks, *code,
                                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t *error = xcb_request_check(connection, cookie)) {
            taken = taken || error->error_code == XCB_ACCESS;
            std::free(error);
        }
    }
    if (taken) {
        grab(connection, m_x->x.root, *code, m_modifiers, false);
        xcb_flush(connection);
        return failed(KeyFailure::taken);
    }
    m_x->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
    connect(m_x->notifier.get(), &QSocketNotifier::activated, this, &GlobalHotKey::readEvents);
    m_started = std::optional<KeyFailure>();
    QMetaObject::invokeMethod(this, &GlobalHotKey::readEvents, Qt::QueuedConnection);
    return std::nullopt;
}

void GlobalHotKey::readEvents()
{
    if (!m_x)
        return;
    QPointer<GlobalHotKey> self(this);
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_x->x.connection)) {
        const bool press = (event->response_type & 0x7f) == XCB_KEY_PRESS;
        std::free(event);
        if (press) {
            Q_EMIT pressed();
            if (!self)
                return;
        }
    }
}

} // namespace talvo
