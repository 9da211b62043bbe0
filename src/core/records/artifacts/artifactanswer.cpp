#include "core/records/artifacts/artifactanswer.h"

#include <QMimeDatabase>

namespace talvo {

const QByteArray ArtifactAnswer::defaultPolicy =
    "default-src 'self' data: blob:; script-src 'self' 'unsafe-inline' data: blob:; style-src 'self' "
    "'unsafe-inline' data:; img-src 'self' data: blob:; connect-src 'none'; frame-ancestors 'none'; object-src "
    "'none'; base-uri 'none'; form-action 'none'; sandbox allow-scripts";

namespace {

QByteArray headerValue(const ArtifactAnswer::Headers &headers, QByteArrayView name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value.trimmed();
    }
    return {};
}

bool startsWithCaseless(QByteArrayView text, qsizetype at, QByteArrayView prefix)
{
    return text.size() - at >= prefix.size()
        && text.sliced(at, prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}

bool isHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Where the policy goes: after a byte-order mark, white space, comments and a doctype.
qsizetype insertionPoint(QByteArrayView html)
{
    const qsizetype start = html.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    qsizetype at = start;
    for (;;) {
        while (at < html.size() && isHtmlSpace(html[at]))
            ++at;
        if (!html.sliced(at).startsWith("<!--"))
            break;
        const qsizetype end = html.indexOf("-->", at + 4);
        if (end < 0)
            return start;
        at = end + 3;
    }
    if (!startsWithCaseless(html, at, "<!doctype"))
        return start;
    const qsizetype end = html.indexOf('>', at);
    return end < 0 ? start : end + 1;
}

// The charset parameter of a Content-Type; UTF-8 when it names none.
QByteArray charsetOf(const QByteArray &type)
{
    const QList<QByteArray> parameters = type.split(';');
    for (qsizetype i = 1; i < parameters.size(); ++i) {
        const QByteArray parameter = parameters[i].trimmed();
        if (startsWithCaseless(parameter, 0, "charset=")) {
            QByteArray value = parameter.sliced(8).trimmed();
            value.replace('"', "");
            if (!value.isEmpty())
                return value;
        }
    }
    return "utf-8";
}

QByteArray escaped(QByteArrayView text) { return QString::fromUtf8(text).toHtmlEscaped().toUtf8(); }

} // namespace

QByteArray ArtifactAnswer::withPolicies(const QByteArray &html, QByteArrayView charset,
                                        const QList<QByteArray> &policies)
{
    QByteArray head = "<meta charset=\"" + escaped(charset) + "\">";
    for (const QByteArray &policy : policies)
        head += "<meta http-equiv=\"Content-Security-Policy\" content=\"" + escaped(policy) + "\">";
    const qsizetype at = insertionPoint(html);
    QByteArray page;
    page.reserve(html.size() + head.size());
    page.append(QByteArrayView(html).first(at)).append(head).append(QByteArrayView(html).sliced(at));
    return page;
}

std::variant<ArtifactAnswer::Reply, ArtifactAnswer::Failure> ArtifactAnswer::from(std::optional<int> status,
                                                                                  const Headers &headers,
                                                                                  QByteArray body, const QString &path)
{
    if (status == 404)
        return Failure::notFound;
    if (!status || *status < 200 || *status > 299)
        return Failure::failed;

    QByteArray type = headerValue(headers, "content-type");
    if (type.isEmpty())
        type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().toUtf8();
    const QByteArray mime = type.split(';').first().trimmed().toLower();
    if (mime != "text/html")
        return Reply{type, std::move(body)};

    QList<QByteArray> policies{defaultPolicy};
    if (const QByteArray own = headerValue(headers, "content-security-policy"); !own.isEmpty())
        policies.append(own);
    return Reply{type, withPolicies(body, charsetOf(type), policies)};
}

} // namespace talvo
