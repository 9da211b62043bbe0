/*
 * Builds the sheet for inviting people into a workspace and draws the list of invitations already
 * made. Input goes to a shared InviteSheetModel, and both its changed() signal and new rows in its
 * list of made links lead to refresh(), which updates the widgets from the model. If there is no
 * workspace, or the user is not its admin, a sentence takes the place of the controls. The copy
 * buttons in the list are painted by the delegate and are not widgets, so the sheet turns clicks
 * and keys on a row into copying its link.
 */
#include "ui/pages/workspace/invitesheet.h"

#include "core/sphere/sheetmodels.h"
#include "ui/design/fonts.h"
#include "ui/design/palette.h"
#include "ui/pages/workspace/fieldkit.h"
#include "ui/settings/setbuttonstyle.h"
#include "ui/settings/setcode.h"
#include "ui/settings/setswitch.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace talvo {

namespace {

// A free function has no translation context of its own, so it borrows that of InviteSheet.
QString copyTitle(bool copied) { return copied ? InviteSheet::tr("Copied") : InviteSheet::tr("Copy link"); }

} // namespace

void MadeLinkDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The view uses one painter for its rows, so the font and pen set here must not leak into the
    // next.
    painter->save();
    const QRect row = option.rect;
    const bool copied = index.data(MadeLinksModel::CopiedRole).toBool();
    const QString title = copyTitle(copied);
    const QSize button = SetButtonStyle::sizeFor(title, SetButtonStyle::font());
    // QRect::right() is the last pixel inside the rectangle, hence the + 1. In a row from 0 to
    // 299, a button 80 px wide starts at 220 and ends at 299. The width follows the title, so the
    // button changes size when "Copy link" becomes "Copied".
    const QRect buttonBox(row.right() - button.width() + 1, row.top() + (row.height() - button.height()) / 2,
                          button.width(), button.height());
    QFont font = systemFont(14);
    painter->setFont(font);
    painter->setPen(Palette::white80);
    // Ends 8 px before the button: with the button at 220 the text gets 212 px. A longer address
    // is shortened in the middle, which keeps its beginning and end readable.
    const QRect textBox(row.left(), row.top(), buttonBox.left() - row.left() - 8, row.height());
    painter->drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      QFontMetrics(font).elidedText(index.data(MadeLinksModel::AddressRole).toString(), Qt::ElideMiddle,
                                                    textBox.width()));
    SetButtonStyle::Look look;
    // The button lights up for the pointer anywhere in the row, because a click anywhere in the
    // row copies.
    look.hot = (option.state & QStyle::State_MouseOver) ? 1 : 0;
    // The keyboard's place: the current row's button while the list has the focus.
    look.focused = (option.state & QStyle::State_HasFocus) && option.widget && option.widget->hasFocus();
    SetButtonStyle::paint(painter, buttonBox, title, SetButtonStyle::font(), look);
    painter->restore();
}

QSize MadeLinkDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // refresh() multiplies this same height by the number of rows to size the list, so the two
    // must stay equal.
    return {option.rect.width(), rowHeight};
}

// The title is read from the parameter while the base class is initialised, before the pointer is
// moved into m_model. After that move `model` is empty, so the body has to use m_model.
InviteSheet::InviteSheet(std::shared_ptr<InviteSheetModel> model, std::function<void()> close, QWidget *parent)
    : WorkspaceSheet(model->title(), std::move(close), parent)
    , m_model(std::move(model))
    , m_onlyAdmin(sheetLabel({}, 14, QFont::Normal, Palette::textSecondary, this))
    , m_adminPart(new QWidget(this))
    , m_tags(new EmailTags(m_adminPart))
    , m_domainRow(new QWidget(m_adminPart))
    , m_domainLabel(sheetLabel({}, 14, QFont::Normal, Palette::textSecondary, m_domainRow))
    , m_domainSwitch(new SetSwitch({}, m_domainRow))
    , m_link(new SetCode({}, m_adminPart))
    , m_noLink(sheetLabel(tr("None yet"), 14, QFont::Normal, Palette::textTertiary, m_adminPart))
    , m_linkButton(new QPushButton(m_adminPart))
    , m_problem(sheetLabel({}, 12, QFont::Normal, Palette::errorText, m_adminPart))
    , m_madePart(new QWidget(m_adminPart))
    , m_made(new QListView(m_madePart))
    , m_send(new CapsuleButton(m_adminPart))
{
    column()->addSpacing(16);
    column()->addWidget(m_onlyAdmin);
    // What only an admin may use sits in this one widget, so refresh() can show or hide it in one
    // call.
    column()->addWidget(m_adminPart);

    auto *admin = new QVBoxLayout(m_adminPart);
    admin->setContentsMargins(0, 0, 0, 0);
    admin->setSpacing(0);
    admin->addWidget(sheetLabel(tr("Email"), 13, QFont::Medium, Palette::white80, m_adminPart));
    admin->addSpacing(8);
    admin->addWidget(m_tags);

    auto *domain = new QHBoxLayout(m_domainRow);
    domain->setContentsMargins(0, 16, 0, 0);
    domain->setSpacing(16);
    domain->addWidget(m_domainLabel, 1);
    domain->addWidget(m_domainSwitch);
    m_domainSwitch->setBound(true);
    admin->addWidget(m_domainRow);

    admin->addSpacing(20);
    admin->addWidget(sheetLabel(tr("Invite link"), 13, QFont::Medium, Palette::white80, m_adminPart));
    admin->addSpacing(8);
    auto *link = new QHBoxLayout;
    link->setSpacing(8);
    // The link and the "None yet" label share this place; refresh() shows exactly one of them.
    link->addWidget(m_link);
    link->addWidget(m_noLink);
    link->addStretch(1);
    link->addWidget(m_linkButton);
    SetButtonStyle::apply(m_linkButton);
    // Only a press of its own makes a link: never the sheet's Return, as a dialog's default.
    m_linkButton->setAutoDefault(false);
    admin->addLayout(link);

    m_problem->setContentsMargins(0, 16, 0, 0);
    admin->addWidget(m_problem);

    auto *made = new QVBoxLayout(m_madePart);
    made->setContentsMargins(0, 16, 0, 0);
    made->setSpacing(8);
    made->addWidget(sheetLabel(tr("Mail opens a message for each address. If it didn\u2019t, copy a link and send it "
                                  "yourself."),
                               12, QFont::Normal, Palette::textSecondary, m_madePart));
    // The view only borrows the list, which remains part of m_model.
    m_made->setModel(&m_model->made());
    // A view does not take ownership of its delegate; the parent given here is what deletes it.
    m_made->setItemDelegate(new MadeLinkDelegate(m_made));
    m_made->setFrameShape(QFrame::NoFrame);
    // No scroll bars are needed, as refresh() makes the list as high as its rows together.
    m_made->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_made->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the view follow the pointer with no button pressed, which the delegate's hover look
    // depends on.
    m_made->setMouseTracking(true);
    m_made->setAttribute(Qt::WA_Hover);
    m_made->viewport()->setAutoFillBackground(false);
    m_made->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_made->setAccessibleName(tr("Invitations made"));
    m_made->installEventFilter(this);
    made->addWidget(m_made);
    admin->addWidget(m_madePart);

    admin->addSpacing(24);
    auto *sendRow = new QHBoxLayout;
    sendRow->addStretch(1);
    sendRow->addWidget(m_send);
    admin->addLayout(sendRow);
    // The stored callback holds a plain pointer, so it does not prolong the model's life; the
    // sheet's m_model does the owning.
    setSubmit([model = m_model.get()] { model->send(); });

    // The tag field only reports edits. The chips change once the model has taken the new list and
    // refresh() passes it back.
    connect(m_tags, &EmailTags::emailsEdited, m_model.get(), &InviteSheetModel::setEmails);
    connect(m_tags, &EmailTags::draftEdited, m_model.get(), &InviteSheetModel::setDraft);
    connect(m_tags, &EmailTags::submitted, m_model.get(), [model = m_model.get()] { model->send(); });
    connect(m_send, &CapsuleButton::clicked, m_model.get(), [model = m_model.get()] { model->send(); });
    connect(m_domainSwitch, &SetSwitch::toggled, m_model.get(), &InviteSheetModel::setOnlyDomain);
    // One button has two jobs, chosen from the model at the moment of the press: copy the team
    // link if there is one, otherwise make one. refresh() tests the same condition for the
    // caption, so keep the two alike.
    connect(m_linkButton, &QPushButton::clicked, this, [this] {
        if (m_model->sphere() && m_model->sphere()->teamLink())
            m_model->copyTeamLink();
        else
            m_model->makeLink();
    });
    connect(m_made, &QListView::clicked, this, [this](const QModelIndex &index) { m_model->copyMade(index.row()); });
    connect(m_made, &QListView::activated, this, [this](const QModelIndex &index) { m_model->copyMade(index.row()); });
    connect(m_model.get(), &InviteSheetModel::changed, this, &InviteSheet::refresh);
    // A new row changes the list's height, and the first one makes the whole part appear, so rows
    // arriving also need a refresh.
    connect(&m_model->made(), &QAbstractItemModel::rowsInserted, this, &InviteSheet::refresh);
    refresh();
    m_model->findOwnEmail();
}

bool InviteSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_made && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Space alone would not activate a row. Return and Enter are taken here as well, before
        // the view can emit activated() for them or the sheet can treat them as its submit key.
        // With no current row, the key goes on as usual.
        if ((key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && m_made->currentIndex().isValid()) {
            m_model->copyMade(m_made->currentIndex().row());
            return true;
        }
    }
    return WorkspaceSheet::eventFilter(watched, event);
}

void InviteSheet::refresh()
{
    const InviteSheetModel &model = *m_model;
    // May be null, so the lines below test it before use. Without a workspace the user counts as
    // no admin, and the controls are hidden.
    const SphereModel *sphere = model.sphere();
    titleLabel()->setText(model.title());
    setWindowTitle(model.title());
    const bool admin = sphere && sphere->admin();
    m_onlyAdmin->setText(model.onlyAdminSentence());
    m_onlyAdmin->setVisible(!admin);
    m_adminPart->setVisible(admin);

    m_tags->setState(model.emails(), model.draft());
    m_tags->setNote(model.tooManyAddresses() ? tr("At most 50 addresses at a time.") : QString());
    const std::optional<QString> domain = model.offeredDomain();
    m_domainRow->setVisible(domain.has_value());
    if (domain) {
        const QString words = tr("Only allow @%1 emails to join").arg(*domain);
        m_domainLabel->setText(words);
        m_domainSwitch->setAccessibleName(words);
    }
    m_domainSwitch->setOn(model.onlyDomain());

    // Also guards the url() call below, which needs both a workspace and a link.
    const bool hasLink = sphere && sphere->teamLink();
    m_link->setVisible(hasLink);
    m_noLink->setVisible(!hasLink);
    if (hasLink)
        m_link->setText(shortLink(sphere->teamLink()->url()));
    // Without a link the button reads "Make a link"; with one it reads "Copy", or "Copied" while
    // the model says so.
    m_linkButton->setText(hasLink ? (model.copied() ? tr("Copied") : tr("Copy")) : tr("Make a link"));
    // Copying an existing link stays possible while the workspace is busy; making a new one has to
    // wait.
    m_linkButton->setEnabled(hasLink || !(sphere && sphere->busy()));

    const std::optional<QString> problem = model.shownProblem();
    m_problem->setText(problem.value_or(QString()));
    m_problem->setVisible(problem.has_value());

    const int rows = m_model->made().rowCount();
    m_madePart->setVisible(rows > 0);
    // Three rows give three times rowHeight, so the list shows all of them without scrolling. With
    // no rows, the part is hidden together with its hint about mail.
    m_made->setFixedHeight(rows * MadeLinkDelegate::rowHeight);

    m_send->setText(model.sent() ? tr("Sent") : tr("Send invitation"));
    m_send->setBusy(model.sending());
    m_send->setDone(model.sent());
    m_send->setEnabled(model.canSend());
    // Measured last, once the texts, the list height and the visible parts are settled.
    fitHeight();
}

} // namespace talvo
