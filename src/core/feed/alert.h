#pragma once

// One user notification as the application words it: its texts, the buttons and text
// reply it offers, its thread, and the user info that leads an answer back to the job,
// inbox item or conversation it is about. Plain values, built by three builders.

#include "core/feed/alertplace.h"
#include "core/feed/jobnotice.h"
#include "core/records/plan.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

class QFont;

namespace talvo {

struct InboxItem;
struct Job;
struct Turn;

struct Alert
{
    struct Button
    {
        QString id; // the action a response carries
        QString title; // the label
        bool destructive = false;
        bool opens = false; // choosing it brings the application to the front

        bool operator==(const Button &) const = default;
    };

    struct Category
    {
        QString id;
        QList<Button> buttons; // in display order
        std::optional<QString> reply; // present: a text reply is offered, with this placeholder

        // A button per option ("option." and its position), then Open. The id is the base
        // and each option, joined by U+001F, so questions with the same options share one.
        static Category withOptions(const QString &base, const QList<QString> &options,
                                    const std::optional<QString> &reply);

        bool operator==(const Category &) const = default;
    };

    // A question asked about the words the user said.
    struct Asked
    {
        QString said;
        Plan::Question question;
    };

    QString id; // the job id, the inbox item id, or "turn-" and the conversation
    QString title;
    QString subtitle; // empty except on conversation answers
    QString body;
    Category category;
    QString thread;
    QMap<QString, QString> info;
    QList<QString> options; // a question's option titles, in button order
    bool sound = true;

    // The alert of a job's notice; `conversation` is the conversation the job belongs to.
    static Alert forNotice(Notice notice, const Job &job, const std::optional<QString> &conversation);

    // The alert of an inbox item of an alert kind ("permission", "start", "confirm",
    // "question", "agentQuestion"; any other kind only opens). `carriesWords`: the item's
    // confirmation carries words of its own.
    static Alert forItem(const InboxItem &item, const QString &kind, const std::optional<QString> &conversation,
                         bool carriesWords);

    // "Talvo answered", or "Talvo asks" with the question's options.
    static Alert forTurn(const QString &turnText, const std::optional<QString> &conversation, const QString &title,
                         const std::optional<Asked> &asked);

    // The alert as a screen reader says it: its title, subtitle and body, one after another.
    QString spoken() const;

    // Trimmed; a text over `limit` characters becomes its first limit - 1 and "…".
    static QString truncated(const QString &text, qsizetype limit);
    // The text's lines that hold more than white space, joined by line feeds.
    static QString withoutBlankLines(const QString &text);
    // Format and separator characters, and controls other than tab and line feed.
    static bool hasHiddenCharacters(const QString &text);
    // Whether the text shows whole in a banner: no hidden characters, and fewer than four
    // lines of the banner font in the banner's column.
    static bool fitsBanner(const QString &text);
    // 13.5 points, made once.
    static const QFont &bannerFont();

    // The id of the answer alert a user turn of a conversation would have replaced.
    static std::optional<QString> turnID(const Turn &turn);

    // The alert ids of delivered (alert id, inbox item id) pairs whose items are no longer open.
    static QList<QString> staleIDs(const QList<std::pair<QString, QString>> &delivered, const QSet<QString> &open);

    bool operator==(const Alert &) const = default;
};

} // namespace talvo
