#pragma once

// Plan text cut into blocks for display: headings, list items, fenced code and
// paragraphs. The runner writes plans in this small subset of Markdown.

#include <QList>
#include <QString>

namespace talvo {

struct PlanBlock
{
    enum class Kind { heading, item, code, text };

    Kind kind = Kind::text;
    QString marker; // items only: "•", or the number and "."
    QString text; // code keeps its lines joined by "\n"; a paragraph its lines joined by " "

    static PlanBlock heading(QString text) { return {Kind::heading, {}, std::move(text)}; }
    static PlanBlock item(QString marker, QString text) { return {Kind::item, std::move(marker), std::move(text)}; }
    static PlanBlock code(QString text) { return {Kind::code, {}, std::move(text)}; }
    static PlanBlock paragraph(QString text) { return {Kind::text, {}, std::move(text)}; }

    // The blocks of a text in order; never fails. A carriage return before a line feed
    // belongs to the line end.
    static QList<PlanBlock> parse(const QString &text);

    bool operator==(const PlanBlock &) const = default;
};

} // namespace talvo
