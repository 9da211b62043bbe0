#pragma once

// What an artifact web view is answered for one file: the runner's answer, made safe to show.
// The web engine takes no header fields from a scheme's answer, so the content policy rides
// in the page itself, as <meta> elements ahead of anything the page says.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>
#include <variant>

namespace talvo {

struct ArtifactAnswer
{
    // The page may run its own scripts and use its own files, and reach nothing else.
    static const QByteArray defaultPolicy;

    struct Reply
    {
        QByteArray type; // a MIME type, with its parameters
        QByteArray body;
        bool operator==(const Reply &) const = default;
    };
    enum class Failure { notFound, failed };

    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // A 2xx answer is a reply: its type is the runner's, else guessed from the file's name;
    // an HTML page or an XML document (which may hold scripts: SVG, XHTML) gets the default
    // policy and, beside it, the runner's own (both apply). An XML document that cannot be
    // given them fails. A 404 is notFound; anything else, or no status, fails.
    static std::variant<Reply, Failure> from(std::optional<int> status, const Headers &headers, QByteArray body,
                                             const QString &path);

    // `html` with <meta charset> and one policy <meta> per policy after its byte-order mark,
    // leading comments and doctype, so that the doctype still sets the page's mode.
    static QByteArray withPolicies(const QByteArray &html, QByteArrayView charset, const QList<QByteArray> &policies);
    // `xml` with an XHTML <head> of policy <meta> elements as the first child of its root: the
    // form an XML document honours. Nothing when its root cannot be found, or it is not UTF-8.
    static std::optional<QByteArray> withXmlPolicies(const QByteArray &xml, const QList<QByteArray> &policies);
};

} // namespace talvo
