/*
 * Builds a small form whose typed address lives in the sign-in flow and not in the prompt. An edit
 * goes to the flow, the flow announces its new address, and follow() copies that back into the
 * field and decides whether Connect may be pressed. The prompt's kind picks the wording, the
 * flow's test of the address and the operation that Connect starts.
 */
#include "ui/settings/plexumaddressprompt.h"

#include "core/records/placename.h"
#include "core/settings/plexumsigninflow.h"
#include "ui/design/palette.h"
#include "ui/settings/setfield.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace talvo {

PlexumAddressPrompt::PlexumAddressPrompt(Kind kind, PlexumSignInFlow &flow, QWidget *parent)
    : SignInSheetFrame(sheetWidth, parent)
    , m_kind(kind)
    , m_flow(&flow)
{
    const bool another = kind == Kind::anotherPlexum;
    const QString title = another ? tr("Another Plexum") : tr("Connect Plexum");
    setWindowTitle(title);
    setAccessibleName(title);
    addTitle(title);
    const QString place = flow.placeName();
    addText(another ? tr("Its MCP server's address, starting with https://. You sign in on its own page, once, for "
                         "every agent on %1.")
                          .arg(placeInSentence(place))
                    : tr("Your Plexum MCP server's address, starting with https://. Agents get its tools on %1; its "
                         "login stays Plexum's own.")
                          .arg(placeInSentence(place)),
            13, Palette::textSecondary);

    // The field spans the sheet less a margin on either side.
    m_field = new SetField(tr("MCP URL"), QStringLiteral("https://"), false, sheetWidth - 2 * margin, this);
    m_field->setText(flow.url());
    column()->addWidget(m_field, 0, Qt::AlignHCenter);
    connect(m_field, &SetField::edited, &flow, &PlexumSignInFlow::setUrl);

    QHBoxLayout *buttons = addButtonRow();
    m_cancel = makeButton(tr("Cancel"));
    connect(m_cancel, &QPushButton::clicked, this, &PlexumAddressPrompt::reject);
    buttons->addWidget(m_cancel);
    m_connect = makeButton(tr("Connect"));
    // Return in the field connects, and only while the address passes.
    m_connect->setDefault(true);
    connect(m_connect, &QPushButton::clicked, this, [this] {
        // The flow isn't owned here and may go while the prompt is still open; the guarded pointer
        // is null then and the click does nothing.
        if (!m_flow)
            return;
        if (m_kind == Kind::anotherPlexum)
            m_flow->connectTypedPlexum();
        else
            m_flow->connectPluginAddress();
    });
    buttons->addWidget(m_connect);

    connect(&flow, &PlexumSignInFlow::urlChanged, this, &PlexumAddressPrompt::follow);
    // No signal has come yet, so this first call sets Connect's state for the address the flow
    // already holds.
    follow();
    m_field->setFocus();
}

// Uses the flow without a null test: it is called by the constructor, which has the flow by
// reference, and by the flow's own signal.
void PlexumAddressPrompt::follow()
{
    m_field->setText(m_flow->url());
    m_connect->setEnabled(m_kind == Kind::anotherPlexum ? m_flow->canConnectTyped()
                                                        : m_flow->canConnectPluginAddress());
}

} // namespace talvo
