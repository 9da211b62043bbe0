/*
 * Builds the sheet for creating a workspace and keeps its widgets in step with a shared
 * CreateSphereModel. Edits travel from the widgets to the model's setters; the model's changed()
 * signal then leads to refresh(), which writes the model's state back into the widgets. Return in
 * a line field, the sheet's submit action, the create button and the tag field's submitted()
 * signal end in the same create() call. The widgets have to exist before the first refresh(), so
 * the constructor calls it near its end.
 */
#include "ui/pages/workspace/createspheresheet.h"

#include "core/sphere/sheetmodels.h"
#include "ui/design/fonts.h"
#include "ui/design/palette.h"
#include "ui/design/wholepaste.h"
#include "ui/pages/workspace/fieldkit.h"
#include "ui/pages/workspace/picturewell.h"
#include "ui/pages/workspace/spheretileview.h"
#include "ui/settings/setswitch.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace talvo {

namespace {

// Shared by the tile, the button around it, the picture's place in the row and the corner radius
// of the focus ring, so that these stay aligned.
constexpr int logoSize = 64;

// The logo: the workspace tile, clicked to choose a picture.
class LogoButton : public ControlButton
{
public:
    explicit LogoButton(QWidget *parent)
        : ControlButton(parent)
        , m_tile(new SphereTileView(QStringLiteral("?"), logoSize, this))
    {
        setFixedSize(logoSize, logoSize);
        // The tile covers the whole button and would otherwise take the presses meant for it.
        m_tile->setAttribute(Qt::WA_TransparentForMouseEvents);
        setCursor(Qt::PointingHandCursor);
    }
    SphereTileView *tile() const { return m_tile; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The ring takes its radius from the tile's size, so it follows the tile's rounded
        // corners. The picture itself is the child's to paint.
        paintFocusRing(painter, QRectF(rect()), sphereTileRadius(logoSize));
    }

private:
    SphereTileView *m_tile;
};

// Makes a line field without a frame or a fill of its own, because the ModalField around it draws
// both. The caller places it in that frame's layout.
QLineEdit *sheetLineEdit(const QString &accessibleName, const QString &prompt, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setFrame(false);
    field->setFont(systemFont(14));
    field->setAccessibleName(accessibleName);
    field->setPlaceholderText(prompt);
    QPalette colours = field->palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, Palette::text);
    colours.setColor(QPalette::PlaceholderText, Palette::textTertiary);
    field->setPalette(colours);
    keepWholePastes(field);
    return field;
}

} // namespace

void CreateSphereSheet::pickWithFileDialog(QWidget *parent, std::function<void(QImage)> picked)
{
    // An empty optional ends here and `picked` is not called, so the caller hears nothing and
    // keeps the logo it has.
    pickPictureFile(parent, tr("Choose a logo"), [picked = std::move(picked)](std::optional<QImage> image) {
        if (image)
            picked(std::move(*image));
    });
}

// Members are initialised in the order the class declares them, and several need an earlier one:
// m_tile is read from m_logoButton, m_slug and m_host are children of m_slugFrame, and the domain
// label and switch are children of m_domainRow. Keep that order when adding or moving members. An
// empty `picker` falls back to the file dialog.
CreateSphereSheet::CreateSphereSheet(std::shared_ptr<CreateSphereModel> model, std::function<void()> close,
                                     QWidget *parent, LogoPicker picker)
    : WorkspaceSheet(tr("Create a Talvosphere"), std::move(close), parent)
    , m_model(std::move(model))
    , m_picker(picker ? std::move(picker) : LogoPicker(&CreateSphereSheet::pickWithFileDialog))
    , m_logoButton(new LogoButton(this))
    , m_tile(static_cast<LogoButton *>(m_logoButton)->tile())
    , m_badge(new PictureBadge(this))
    , m_name(sheetLineEdit(tr("Name"), tr("Team or project name"), this))
    , m_slugFrame(new ModalField(this))
    , m_slug(sheetLineEdit(tr("Talvosphere URL"), {}, m_slugFrame))
    , m_host(sheetLabel({}, 14, QFont::Normal, Palette::textTertiary, m_slugFrame))
    , m_status(sheetLabel({}, 12, QFont::Normal, Palette::textTertiary, this))
    , m_tags(new EmailTags(this))
    , m_domainRow(new QWidget(this))
    , m_domainLabel(sheetLabel({}, 14, QFont::Normal, Palette::textSecondary, m_domainRow))
    , m_domainSwitch(new SetSwitch({}, m_domainRow))
    , m_problem(sheetLabel({}, 12, QFont::Normal, Palette::errorText, this))
    , m_create(new CapsuleButton(this))
{
    column()->addSpacing(8);
    column()->addWidget(sheetLabel(tr("Where your Talvo works with other people\u2019s. You\u2019ll be its admin."), 14,
                                   QFont::Normal, Palette::textTertiary, this));
    column()->addSpacing(20);

    auto *logoRow = new QHBoxLayout;
    logoRow->setSpacing(16);
    // The class holds the badge as a QAbstractButton, so the cast restores the type it was created
    // with in the initialiser list.
    logoRow->addWidget(new PicturePlace(m_logoButton, static_cast<PictureBadge *>(m_badge), logoSize, this), 0,
                       Qt::AlignBottom);
    auto *nameColumn = new QVBoxLayout;
    nameColumn->setSpacing(8);
    nameColumn->addWidget(sheetLabel(tr("Name"), 13, QFont::Medium, Palette::white80, this));
    auto *nameFrame = new ModalField(this);
    auto *nameLayout = new QHBoxLayout(nameFrame);
    nameLayout->setContentsMargins(14, 0, 14, 0);
    nameLayout->addWidget(m_name);
    nameColumn->addWidget(nameFrame);
    logoRow->addLayout(nameColumn, 1);
    column()->addLayout(logoRow);

    column()->addSpacing(20);
    column()->addWidget(sheetLabel(tr("Talvosphere URL"), 13, QFont::Medium, Palette::white80, this));
    column()->addSpacing(8);
    auto *slugLayout = new QHBoxLayout(m_slugFrame);
    slugLayout->setContentsMargins(14, 0, 14, 0);
    slugLayout->setSpacing(0);
    slugLayout->addWidget(m_slug);
    slugLayout->addWidget(m_host);
    // The stretch takes the spare width, so the host text stands directly behind the typed address
    // instead of at the far edge.
    slugLayout->addStretch(1);
    // The label has to stay on one line beside the field, whose width changes with the text.
    m_host->setWordWrap(false);
    column()->addWidget(m_slugFrame);
    column()->addSpacing(8);
    column()->addWidget(m_status);

    column()->addSpacing(20);
    auto *inviteHead = new QHBoxLayout;
    inviteHead->addWidget(sheetLabel(tr("Invite people"), 13, QFont::Medium, Palette::white80, this));
    inviteHead->addStretch(1);
    QLabel *optional = sheetLabel(tr("Optional"), 13, QFont::Normal, Palette::textTertiary, this);
    optional->setWordWrap(false);
    inviteHead->addWidget(optional);
    column()->addLayout(inviteHead);
    column()->addSpacing(8);
    column()->addWidget(m_tags);

    auto *domain = new QHBoxLayout(m_domainRow);
    domain->setContentsMargins(0, 16, 0, 0);
    domain->setSpacing(16);
    domain->addWidget(m_domainLabel, 1);
    domain->addWidget(m_domainSwitch);
    m_domainSwitch->setBound(true);
    column()->addWidget(m_domainRow);

    m_problem->setContentsMargins(0, 16, 0, 0);
    column()->addWidget(m_problem);
    column()->addSpacing(24);
    auto *createRow = new QHBoxLayout;
    createRow->addStretch(1);
    createRow->addWidget(m_create);
    column()->addLayout(createRow);

    // A plain pointer is enough: the sheet's m_model shares ownership of the model, and the
    // connections below name the model as their context, so Qt drops them when the model is
    // destroyed.
    const auto create = [model = m_model.get()] { model->create(); };
    setSubmit(create);
    connect(m_create, &CapsuleButton::clicked, m_model.get(), create);
    connect(m_tags, &EmailTags::submitted, m_model.get(), create);
    connect(m_tags, &EmailTags::emailsEdited, m_model.get(), &CreateSphereModel::setEmails);
    connect(m_tags, &EmailTags::draftEdited, m_model.get(), &CreateSphereModel::setDraft);
    // textEdited reports only what the user types. With textChanged, the setText() calls in
    // refresh() would be sent back to the model as if they were edits, and a slug set by the model
    // would count as a typed one.
    connect(m_name, &QLineEdit::textEdited, m_model.get(), &CreateSphereModel::setName);
    connect(m_slug, &QLineEdit::textEdited, m_model.get(), &CreateSphereModel::setTypedSlug);
    connect(m_domainSwitch, &SetSwitch::toggled, m_model.get(), &CreateSphereModel::setAnyone);
    // A null image stands for no logo. Once the model reports the change, refresh() disables the
    // badge again.
    connect(m_badge, &QAbstractButton::clicked, m_model.get(), [model = m_model.get()] { model->setImage({}); });
    connect(m_logoButton, &QAbstractButton::clicked, this, [this] {
        // The picker may answer after the sheet has been closed and deleted. The QPointer is null
        // by then, and the late picture is dropped.
        const QPointer<CreateSphereSheet> self(this);
        m_picker(this, [self](QImage image) {
            // A null picture leaves the present logo alone; taking the logo away is left to the
            // badge.
            if (self && !image.isNull())
                self->m_model->setImage(image);
        });
    });
    connect(m_model.get(), &CreateSphereModel::changed, this, &CreateSphereSheet::refresh);
    m_name->installEventFilter(this);
    m_slug->installEventFilter(this);
    // Shows the model's starting state. The changed() connection is already in place, so whatever
    // findOwnEmail() reports through it reaches the sheet.
    refresh();
    m_model->findOwnEmail();
}

bool CreateSphereSheet::eventFilter(QObject *watched, QEvent *event)
{
    // Return in a line field creates, as the sheet's default action.
    if ((watched == m_name || watched == m_slug) && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            m_model->create();
            // Returning true ends the key press here, so it cannot also reach the field or a
            // default button and create a second time.
            return true;
        }
    }
    return WorkspaceSheet::eventFilter(watched, event);
}

// Copies the model's state into the widgets, once at the start and again on every changed(). It
// may therefore run in the middle of typing, and must not disturb the field being typed in.
void CreateSphereSheet::refresh()
{
    const CreateSphereModel &model = *m_model;
    // Setting the same text again would still move the caret to the end and clear the undo
    // history. The comparison keeps the caret in place while the user edits in the middle of the
    // name; the slug below is treated the same way.
    if (m_name->text() != model.name())
        m_name->setText(model.name());
    const QString slug = model.slug();
    if (m_slug->text() != slug)
        m_slug->setText(slug);
    // The address field is as wide as its text.
    const QFontMetrics metrics(m_slug->font());
    // Text 50 px wide gives a field of 56 px. Text of no width is raised to 8 and gives 14, which
    // leaves room for the caret and something to click.
    m_slug->setFixedWidth(std::max(metrics.horizontalAdvance(slug.isEmpty() ? m_slug->placeholderText() : slug), 8)
                          + 6);
    const std::optional<QString> host = model.serverHost();
    m_host->setText(host ? tr(" on %1").arg(*host) : tr(" on no server yet"));

    // An empty name shows the same question mark the tile was created with.
    m_tile->setName(model.name().isEmpty() ? QStringLiteral("?") : model.name());
    m_tile->setImage(model.image(), false);
    m_logoButton->setToolTip(model.image().isNull() ? tr("Add a logo") : tr("Change logo"));
    m_logoButton->setAccessibleName(m_logoButton->toolTip());
    const bool hasLogo = !model.image().isNull();
    static_cast<PictureBadge *>(m_badge)->setHasImage(hasLogo);
    // Without a logo there is nothing for the badge to remove, so it takes no clicks.
    m_badge->setEnabled(hasLogo);
    m_badge->setAccessibleName(hasLogo ? tr("Remove logo") : tr("Add a logo"));

    const std::optional<QString> problem = model.slugProblem();
    // A problem comes first, then a free address, then the general hint. Only a problem also turns
    // the frame red; the other two differ in the colour and text of the status line.
    m_slugFrame->setBad(problem.has_value());
    QPalette colours = m_status->palette();
    if (problem) {
        m_status->setText(*problem);
        colours.setColor(QPalette::WindowText, Palette::errorText);
    } else if (model.slugFree()) {
        m_status->setText(tr("\u2713 Available"));
        colours.setColor(QPalette::WindowText, Palette::textSecondary);
    } else {
        m_status->setText(tr("Letters, numbers and hyphens"));
        colours.setColor(QPalette::WindowText, Palette::textTertiary);
    }
    m_status->setPalette(colours);

    m_tags->setState(model.emails(), model.draft());
    m_tags->setNote(model.tooManyAddresses() ? tr("At most 50 addresses at a time.") : QString());
    const std::optional<QString> domain = model.offeredDomain();
    // Without a domain to offer the row is hidden, and its label keeps its earlier words unseen.
    m_domainRow->setVisible(domain.has_value());
    if (domain) {
        const QString words = tr("Anyone with @%1 can join").arg(*domain);
        m_domainLabel->setText(words);
        m_domainSwitch->setAccessibleName(words);
    }
    m_domainSwitch->setOn(model.anyone());

    m_problem->setText(model.problem().value_or(QString()));
    m_problem->setVisible(model.problem().has_value());

    m_create->setText(model.creating() ? tr("Creating\u2026") : tr("Create Talvosphere"));
    m_create->setBusy(model.creating());
    m_create->setEnabled(model.canCreate());
    // Has to come last: the texts and the rows shown or hidden above decide how much height the
    // sheet needs.
    fitHeight();
}

} // namespace talvo
