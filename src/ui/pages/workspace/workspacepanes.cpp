/*
 * Fills two scrolling panes on top of PaneFrame, which supplies the heading and the column. The
 * knowledge pane is built once from its name and admin flag and does not change afterwards. The
 * settings pane wraps a page made elsewhere and listens to that page's model, so a change there
 * runs through setName to the heading, the accessible name and the nameChanged signal. Both end
 * their column with a stretch, which keeps the content at the top when there is room to spare.
 */
#include "ui/pages/workspace/workspacepanes.h"

#include "ui/design/fonts.h"
#include "ui/design/heading.h"
#include "ui/design/palette.h"
#include "ui/design/plainlabel.h"
#include "ui/pages/workspace/spheresettingsview.h"
#include "ui/settings/setsectionparts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace talvo {

namespace {

constexpr qreal boxRadius = 18;
constexpr int boxPadding = 40;
constexpr int boxGap = 8;

// Word wrap lets these sentences grow in height in a narrow column instead of widening it.
QLabel *wrapping(const QString &text, const QFont &font, const QColor &colour)
{
    QLabel *label = makePlainLabel(text, font, colour);
    label->setWordWrap(true);
    return label;
}

// The rounded card that says nothing is connected.
class EmptyBox : public QWidget
{
public:
    // Installs the vertical layout that KnowledgePane later fetches with a static_cast; changing
    // the layout type here would break that cast.
    EmptyBox()
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(boxGap, boxPadding, boxGap, boxPadding);
        column->setSpacing(boxGap);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), boxRadius, boxRadius);
        painter.fillPath(path, Palette::card);
    }
};

} // namespace

KnowledgePane::KnowledgePane(const QString &name, bool admin, QWidget *parent)
    : PaneFrame(tr("Knowledge"), 8, parent)
    , m_name(name)
    , m_admin(admin)
{
    setAccessibleName(tr("Knowledge"));
    m_sentence = wrapping(tr("Knowledge systems every Talvo in %1\u2019s Talvosphere has access to.").arg(name),
                          systemFont(14), Palette::textTertiary);
    m_sentence->setContentsMargins(0, 0, 0, 24);
    column()->addWidget(m_sentence);

    // Made without a parent; adding it to the column below gives it one, and with that an owner.
    auto *box = new EmptyBox;
    auto *inside = static_cast<QVBoxLayout *>(box->layout());
    QLabel *none = wrapping(tr("No knowledge sources yet"), systemFont(14, QFont::DemiBold), Palette::text);
    none->setAlignment(Qt::AlignHCenter);
    inside->addWidget(none);
    m_offer = wrapping(admin ? tr("Connect Plexum, or any graph or vector database with an MCP server.")
                             : tr("An admin can connect one."),
                       systemFont(13), Palette::textTertiary);
    m_offer->setAlignment(Qt::AlignHCenter);
    inside->addWidget(m_offer);
    // For a member this block is skipped, so m_add and m_coming stay null and callers of their
    // accessors must check.
    if (admin) {
        inside->addSpacing(8);
        // Nothing can be connected yet: the button says what will be, and does nothing.
        m_add = makeSetButton(tr("Add knowledge source"), tr("Add knowledge source"), false);
        m_add->setEnabled(false);
        inside->addWidget(m_add, 0, Qt::AlignHCenter);
        m_coming = wrapping(tr("Coming: your Plexum, connected once for everyone here."), systemFont(12),
                            Palette::textTertiary);
        m_coming->setAlignment(Qt::AlignHCenter);
        inside->addWidget(m_coming);
    }
    column()->addWidget(box);
    column()->addStretch(1);
}

SphereSettingsPane::SphereSettingsPane(const QString &name, QWidget *page, QWidget *parent)
    : PaneFrame(tr("%1 settings").arg(name), 16, parent)
    , m_page(page)
{
    // m_name already equals name here, so this sets the heading and accessible name without
    // emitting nameChanged.
    setName(name);
    if (page)
        column()->addWidget(page);
    column()->addStretch(1);
    // The heading names the workspace the page shows, once the page has read which: renamed,
    // gone, or another one joined on the page.
    if (auto *view = qobject_cast<SphereSettingsView *>(page)) {
        const SphereSettingsModel &model = view->model();
        connect(&model, &SphereSettingsModel::changed, this, [this, &model] {
            // Without a membership the last known name stays in the heading.
            if (model.sphere().membership())
                setName(model.shownName());
        });
    }
}

void SphereSettingsPane::setName(const QString &name)
{
    // The new name is stored before the signal goes out, so a slot that calls name() reads the new
    // one, though the heading text is still the old one at that moment. An unchanged name emits
    // nothing, but the lines below still run.
    if (std::exchange(m_name, name) != name)
        Q_EMIT nameChanged(name);
    const QString heading = tr("%1 settings").arg(name);
    // The local string hides the heading() method, hence this->.
    if (this->heading().text() != heading)
        this->heading().setText(heading);
    setAccessibleName(heading);
}

} // namespace talvo
