#pragma once

// The agent accounts a runner knows: first a group whose one line says where the most usage
// room is left this week, then one group per agent tool ("Claude Code", then "Codex", then
// the rest by name), each holding its accounts in the caller's order. The rows are the
// caller's own: the section only places them, keyed by account id, so a refresh keeps them.
// The line is redrawn every minute while the section is shown, so a week that resets while
// it is open counts as unused without new data.

#include "core/composer/usage.h"

#include <QDateTime>
#include <QMap>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace talvo {

class SetGroup;
class SetRow;

class AccountSections : public QWidget
{
    Q_OBJECT
public:
    struct Account
    {
        QString id;
        Usage::Snapshot usage;

        bool operator==(const Account &) const = default;
    };

    struct Parts
    {
        QString title; // of the summary group
        std::optional<QString> place; // after each agent group's title
        std::optional<QString> footer; // of the summary group
        std::function<QWidget *(const Account &)> makeRow;
        // Hands a kept row its account's new state; rows that follow the feed themselves need none.
        std::function<void(QWidget *, const Account &)> updateRow;
        std::function<QDateTime()> now; // the clock; the system's when empty
        int redrawEvery = 60'000; // milliseconds; 0: the owner calls redraw() on its own clock
    };

    // `cards`: as a settings page's cards (the default), else as a plain form section.
    explicit AccountSections(Parts parts, QWidget *parent = nullptr, bool cards = true);

    void setAccounts(const QList<Account> &accounts);
    // Draws the summary line again at the clock's time.
    void redraw();
    void setTitle(const QString &title);

    SetRow &summary() const { return *m_summary; }
    // The agent groups' titles, in order.
    QStringList groupTitles() const;
    SetGroup *group(const QString &agent) const { return m_groups.value(agent); }
    bool isRedrawing() const { return m_redraw.isActive(); }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void drawSummary();
    QString groupTitle(const QString &agent) const;

    Parts m_parts;
    QList<Account> m_accounts;
    QVBoxLayout *m_layout;
    SetGroup *m_summaryGroup;
    SetRow *m_summary;
    QMap<QString, SetGroup *> m_groups;
    bool m_cards;
    QStringList m_order;
    QTimer m_redraw;
};

} // namespace talvo
