#pragma once

// The prompts that ask for an MCP server's address: "Another Plexum" signs the runner in to a
// server of the user's choosing, "Connect Plexum" gives the Plexum plug-in its server. A title,
// what the address is for, the field "MCP URL", "Cancel" (Escape too) and "Connect", which is
// enabled only while the flow accepts the typed text and answers Return. The typed text lives
// in the flow, which both prompts share; whoever opens a prompt gives it its cancel.

#include "ui/settings/signinsheetframe.h"

#include <QPointer>

class QPushButton;

namespace talvo {

class PlexumSignInFlow;
class SetField;

class PlexumAddressPrompt : public SignInSheetFrame
{
    Q_OBJECT
public:
    enum class Kind { anotherPlexum, connectPlexum };
    static constexpr int sheetWidth = 400;

    PlexumAddressPrompt(Kind kind, PlexumSignInFlow &flow, QWidget *parent);

    Kind kind() const { return m_kind; }
    SetField *field() const { return m_field; }
    QPushButton *connectButton() const { return m_connect; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    void follow();

    Kind m_kind;
    QPointer<PlexumSignInFlow> m_flow;
    SetField *m_field;
    QPushButton *m_cancel;
    QPushButton *m_connect;
};

} // namespace talvo
