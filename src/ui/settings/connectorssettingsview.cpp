/*
 * Lays out the connectors page and keeps it in step with a ConnectorsPage model. Search edits go
 * to the model, whose signals lead back to present() for the rows and header and to ask() for the
 * removal question. m_rows maps a connector's id to its one row widget, which lets a row move
 * between the two cards without being rebuilt. present() depends on its order: rows leave their
 * old card, both cards are filled, dead entries are dropped, and only then is visibility set from
 * the search. The keyboard focus held by a card is handed back last.
 */
#include "ui/settings/connectorssettingsview.h"

#include "core/settings/connectorspage.h"
#include "ui/design/fonts.h"
#include "ui/design/palette.h"
#include "ui/design/tabsbyposition.h"
#include "ui/settings/connectorrow.h"
#include "ui/settings/searchfield.h"
#include "ui/settings/setabout.h"
#include "ui/settings/setcard.h"
#include "ui/settings/setconfirm.h"
#include "ui/settings/setgroup.h"

#include <QLabel>
#include <QMessageBox>
#include <QSet>
#include <QVBoxLayout>

namespace talvo {

namespace {

constexpr int columnGap = 8;
constexpr int headerBelow = 24;
constexpr int connectorsSideInset = 16;

SetAbout *headerLine(const QColor &color, QWidget *parent)
{
    auto *made = new SetAbout(QString(), color, parent);
    made->setContentsMargins(connectorsSideInset, 0, connectorsSideInset, 0);
    return made;
}

// Strips spaces and tabs only, so a line break stays, unlike with QString::trimmed(). For two
// spaces, "a b" and a tab, start stops at 2 and end at 5, which gives "a b". A text of blanks
// alone ends with start equal to end and gives an empty string.
QString trimmedBlanks(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

} // namespace

ConnectorsSettingsView::ConnectorsSettingsView(ConnectorsPage &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(columnGap);

    auto *header = new QVBoxLayout;
    header->setSpacing(columnGap);
    // The column adds its own spacing of 8 below the header, so a margin of 24 − 8 = 16 makes the
    // full gap 24.
    header->setContentsMargins(0, 0, 0, headerBelow - columnGap);
    m_search = new SearchField(tr("Search connectors"), this);
    // Set before the edited signal is connected below, so restoring the model's query is not
    // reported back to it as an edit.
    m_search->setText(m_model.query());
    header->addWidget(m_search);
    m_waiting = headerLine(Palette::orange, this);
    m_waiting->hide();
    header->addWidget(m_waiting);
    m_problemsBox = new QWidget(this);
    m_problems = new QVBoxLayout(m_problemsBox);
    m_problems->setContentsMargins(0, 0, 0, 0);
    m_problems->setSpacing(columnGap);
    m_problemsBox->hide();
    header->addWidget(m_problemsBox);
    column->addLayout(header);

    m_connected = new SetGroup(tr("Connected"), std::nullopt, this);
    column->addWidget(m_connected);
    m_available = new SetGroup(tr("Available"), std::nullopt, this);
    column->addWidget(m_available);
    // Every button waits while an action runs: the keys stay with the row's card rather than
    // run on to the search field, or to another row's Disconnect once the row moves. A button
    // back while a sheet or a question stood in front takes them as the page's window returns.
    for (SetGroup *group : {m_connected, m_available}) {
        SetCard &card = group->card();
        card.keepsFocusOnTheCard();
        // The card tells when focus comes back to it on a row's behalf; the row then gets a chance
        // to take it.
        connect(&card, &SetCard::heldFocusBack, this, [this, &card] { giveKeysBack(card); });
    }
    m_nothing = new QLabel(this);
    m_nothing->setTextFormat(Qt::PlainText);
    m_nothing->setWordWrap(true);
    m_nothing->setFont(systemFont(14));
    QPalette colours = m_nothing->palette();
    colours.setColor(QPalette::WindowText, Palette::textTertiary);
    m_nothing->setPalette(colours);
    m_nothing->setContentsMargins(connectorsSideInset, 0, connectorsSideInset, headerBelow);
    m_nothing->hide();
    column->addWidget(m_nothing);
    column->addStretch(1);

    // Rows move between the groups as their state changes: Tab follows where they stand.
    keepTabsByPosition(*this);

    // The three model signals may come in any order and number: present() and ask() read the whole
    // state afresh instead of relying on what changed.
    connect(m_search, &SearchField::edited, &m_model, &ConnectorsPage::setQuery);
    connect(&m_model, &ConnectorsPage::changed, this, &ConnectorsSettingsView::present);
    connect(&m_model, &ConnectorsPage::busyChanged, this, &ConnectorsSettingsView::present);
    connect(&m_model, &ConnectorsPage::confirmingChanged, this, &ConnectorsSettingsView::ask);
    // The model may already hold rows, a query or a removal to confirm when the page is built, and
    // no signal would announce those.
    present();
    ask();
}

ConnectorRow *ConnectorsSettingsView::row(const QString &id) const { return m_rows.value(id); }

QStringList ConnectorsSettingsView::headerProblems() const
{
    // The labels themselves are the record of what is shown; presentProblems() compares the
    // model's list with this one.
    QStringList shown;
    for (const SetAbout *line : m_problemsBox->findChildren<SetAbout *>(Qt::FindDirectChildrenOnly))
        shown.append(line->text());
    return shown;
}

void ConnectorsSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The model learns of showing and hiding through this pair, so both overrides must keep
    // calling it.
    m_model.setShown(true);
}

void ConnectorsSettingsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_model.setShown(false);
}

void ConnectorsSettingsView::presentProblems()
{
    const QStringList problems = m_model.lists().problems;
    // An unchanged list, order included, keeps its labels.
    if (problems == headerProblems())
        return;
    // Deleted at once, which also takes them out of the layout. With deleteLater() they would
    // still be children, and headerProblems() would count them along with the new ones.
    for (SetAbout *line : m_problemsBox->findChildren<SetAbout *>(Qt::FindDirectChildrenOnly))
        delete line;
    for (const QString &problem : problems) {
        auto *line = headerLine(Palette::errorText, m_problemsBox);
        line->setText(problem);
        m_problems->addWidget(line);
    }
    m_problemsBox->setVisible(!problems.isEmpty());
}

void ConnectorsSettingsView::present()
{
    const std::optional<QString> waiting = m_model.waitingText();
    m_waiting->setText(waiting.value_or(QString()));
    m_waiting->setVisible(waiting.has_value());
    presentProblems();

    // All rows are built whatever the query is. The search yields just the set of ids to show, so
    // a row filtered out keeps its widget.
    const QList<Connector> rows = m_model.rows();
    QSet<QString> matching;
    for (const Connectors::Group &group : Connectors::groups(rows, m_model.query()))
        for (const Connector &connector : group.items)
            matching.insert(connector.id);

    QList<ConnectorRow::Item> connected;
    QList<ConnectorRow::Item> available;
    for (const Connector &connector : rows) {
        ConnectorRow::Item item{connector, m_model.problem(connector.id), m_model.isBusy()};
        (connector.state == Connector::State::connected ? connected : available).append(std::move(item));
    }

    // A row whose state moves it to the other group leaves its card first, so that the card
    // does not delete it; the other card adopts it as it is.
    const auto leave = [this](const QList<ConnectorRow::Item> &items, SetGroup *to, SetGroup *from) {
        // Example: a connector in the available card turns connected. Its row's parent is not the
        // connected card, so the available card lets go of it here. A connector without a row yet
        // gives a null pointer and is passed over.
        for (const ConnectorRow::Item &item : items) {
            const QPointer<ConnectorRow> held = m_rows.value(item.connector.id);
            if (held && held->parentWidget() != &to->card())
                from->card().takeRow(item.connector.id);
        }
    };
    // Both calls must come before either setRows(), since a card given a list without one of its
    // rows would delete that row.
    leave(connected, m_connected, m_available);
    leave(available, m_available, m_connected);

    const std::function<QString(const ConnectorRow::Item &)> keyOf = [](const ConnectorRow::Item &item) {
        return item.connector.id;
    };
    // Serves both new connectors and rows that changed card: a row already in m_rows gets the new
    // item and is handed over, and a second widget for the same id is never made.
    const std::function<QWidget *(const ConnectorRow::Item &)> make = [this](const ConnectorRow::Item &item) {
        if (ConnectorRow *held = m_rows.value(item.connector.id)) {
            held->setItem(item);
            return static_cast<QWidget *>(held);
        }
        // Made without a parent; the card that asked for it adopts it.
        auto *made = new ConnectorRow(item);
        // The connector is read from the row when the action is chosen, so the model gets the
        // latest one and not the one the row was made with.
        connect(made, &ConnectorRow::chosen, this,
                [this, made](const Connector::Action &action) { m_model.perform(action, made->connector()); });
        m_rows.insert(item.connector.id, made);
        return static_cast<QWidget *>(made);
    };
    const std::function<void(QWidget *, const ConnectorRow::Item &)> update =
        [](QWidget *row, const ConnectorRow::Item &item) { static_cast<ConnectorRow *>(row)->setItem(item); };
    m_connected->card().setRows(connected, keyOf, make, update);
    m_available->card().setRows(available, keyOf, make, update);
    // Rows whose connector is gone were deleted by their card, which leaves null pointers here.
    // erase() returns the next entry, so the loop must not advance a second time.
    for (auto held = m_rows.begin(); held != m_rows.end();)
        held = held.value().isNull() ? m_rows.erase(held) : std::next(held);

    bool anyConnected = false;
    bool anyAvailable = false;
    for (const ConnectorRow::Item &item : connected) {
        const bool shown = matching.contains(item.connector.id);
        // The pointer is used unchecked: every item in the list has its row in m_rows once
        // setRows() has run.
        m_rows.value(item.connector.id)->setVisible(shown);
        anyConnected = anyConnected || shown;
    }
    for (const ConnectorRow::Item &item : available) {
        const bool shown = matching.contains(item.connector.id);
        m_rows.value(item.connector.id)->setVisible(shown);
        anyAvailable = anyAvailable || shown;
    }
    // A group goes away with its heading when the search leaves none of its rows.
    m_connected->setVisible(anyConnected);
    m_available->setVisible(anyAvailable);
    m_nothing->setText(tr("No connector matches “%1”").arg(trimmedBlanks(m_model.query())));
    m_nothing->setVisible(matching.isEmpty());

    // The action done, the row whose card held the keys takes them back, ring and all, once a
    // row moved to the other card shows there.
    for (SetGroup *group : {m_connected, m_available})
        giveKeysBack(group->card());
}

void ConnectorsSettingsView::giveKeysBack(SetCard &card)
{
    // The cast gives null when the card holds the keys for nothing or for something other than a
    // connector row, and nothing is queued.
    if (const QPointer<ConnectorRow> row = qobject_cast<ConnectorRow *>(card.heldFor()))
        QMetaObject::invokeMethod(
            this,
            [row, held = QPointer<SetCard>(&card)] {
                // Runs from the event loop, after the current changes to the rows are done. By
                // then the row or card may be gone, or the card may hold the keys for another row,
                // so all three are checked again. takeKeys() does nothing while the button is
                // still disabled, so asking too early does no harm.
                if (row && held && held->heldFor() == row)
                    row->takeKeys();
            },
            Qt::QueuedConnection);
}

void ConnectorsSettingsView::ask()
{
    const std::optional<Connector> &confirming = m_model.confirming();
    if (!confirming) {
        // The model has let go of the connector, for instance because it was confirmed elsewhere,
        // so the question has nothing left to ask about.
        if (m_question)
            m_question->close();
        return;
    }
    // One question at a time: a further signal while it is open neither stacks a second one nor
    // changes its words.
    if (m_question)
        return;
    // A copy, because the reference points into the model, where setConfirming() replaces the
    // value. The answer must act on the connector the question named.
    const Connector connector = *confirming;
    m_question = askToConfirm(this, tr("Disconnect %1?").arg(connector.name),
                              m_model.removalMessage(connector).value_or(QString()), tr("Disconnect"),
                              [this, connector] { m_model.confirmRemoval(connector); });
    // Closing the question in any way lets the connector go.
    connect(m_question, &QMessageBox::finished, this, [this] { m_model.setConfirming(std::nullopt); });
}

} // namespace talvo
