#pragma once

// One group of a settings page: an optional heading, its rows on one card, then an optional
// problem line and an optional footer under the card, and 28 px below it all.

#include "ui/settings/setabout.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace talvo {

class SetCard;

// A group's heading, which assistive technology reads as a heading.
class SetHeading : public SetText
{
    Q_OBJECT
public:
    explicit SetHeading(const QString &text, QWidget *parent = nullptr);
};

class SetGroup : public QWidget
{
    Q_OBJECT
public:
    explicit SetGroup(std::optional<QString> title, std::optional<QString> footer = std::nullopt,
                      QWidget *parent = nullptr);

    SetCard &card() const { return *m_card; }
    // Adds a fixed row to the card.
    void addRow(QWidget *row);

    // On a settings page a group is a titled card; elsewhere its rows stand as a plain form
    // section under its heading.
    void setCards(bool cards);
    bool isCard() const;
    void setTitle(const std::optional<QString> &title);
    void setFooter(const std::optional<QString> &footer);
    void setProblem(std::optional<QString> problem);
    std::optional<QString> problem() const;
    std::optional<QString> footer() const;

private:
    SetHeading *m_heading;
    SetCard *m_card;
    SetAbout *m_problem;
    SetAbout *m_footer;
};

} // namespace talvo
