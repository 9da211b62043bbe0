#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace talvo {

// Line ends as they are counted everywhere: LF, CR, VT, FF, NEL, LS and PS.
bool isLineEnd(QChar c);
// The text without line ends at either end; line ends inside stay.
QString trimmedOfLineEnds(const QString &text);

// The vault's leak finder: every text under which a stored secret could show up in
// output (the value, its lines, base64, hexadecimal and percent-encoded forms), with
// finding and masking over them. A plain value, cheap to copy; all functions are pure.
class Leaks
{
public:
    struct Needle
    {
        QString name;
        QString how; // "" for the value and its raw variants, "base64", "hex" or "URL-encoded"
        QString text;
        bool anyCase = false;

        bool operator==(const Needle &) const = default;
    };

    struct Hit
    {
        QString name;
        QString how; // the needle's form and the text's form, joined with " in "

        bool operator==(const Hit &) const = default;
    };

    // A decoded part of a text and how it was decoded ("base64", "hex in URL-encoded", ...).
    struct Form
    {
        QString how;
        QString text;

        bool operator==(const Form &) const = default;
    };

    Leaks() = default;
    explicit Leaks(const QMap<QString, QString> &secrets);

    static Leaks empty() { return {}; }

    const QList<Needle> &needles() const { return m_needles; }
    bool isEmpty() const { return m_needles.isEmpty(); }

    QList<Hit> find(const QString &text) const;
    QString redact(const QString &text) const;
    QString redactWrapped(const QString &text) const;

    static QString label(const QStringList &names);
    static QList<Needle> needles(const QString &name, const QString &value);
    static QStringList base64Cores(const QByteArray &bytes);
    static QList<Form> decodedForms(const QString &text, int depth);
    static QString percentDecoded(const QString &run);
    static std::optional<QString> base64Decoded(const QString &candidate);
    static std::optional<QString> hexDecoded(const QString &text);

private:
    struct Search;

    // find(), told when no needle stands in the text as it is, so that form is skipped.
    QList<Hit> findIn(const QString &text,
                      bool rawIsClean) const; // the needles prepared for fast searching, shared between copies

    QList<Needle> m_needles;
    std::shared_ptr<const Search> m_search;
};

} // namespace talvo
