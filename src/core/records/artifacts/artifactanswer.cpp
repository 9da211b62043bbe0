#include "core/records/artifacts/artifactanswer.h"

#include "core/platform/filetype.h"

#include <QStringConverter>
#include <QXmlStreamReader>

#include <algorithm>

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

bool isPlainAscii(QByteArrayView text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 ? c < 0x7f : isHtmlSpace(c); });
}

// The end of the comment that starts at `at` ("<!--"), as an HTML parser ends it: "<!-->"
// and "<!--->" are whole comments, and "--!>" ends one as "-->" does. -1 when it never ends.
qsizetype commentEnd(QByteArrayView html, qsizetype at)
{
    const QByteArrayView rest = html.sliced(at + 4);
    if (rest.startsWith(">"))
        return at + 5;
    if (rest.startsWith("->"))
        return at + 6;
    const qsizetype close = rest.indexOf("-->");
    const qsizetype bang = rest.indexOf("--!>");
    if (close >= 0 && (bang < 0 || close < bang))
        return at + 4 + close + 3;
    return bang < 0 ? -1 : at + 4 + bang + 4;
}

// Where the policy goes: after a byte-order mark, white space, comments and a doctype, so that
// the doctype still sets the page's mode. They are read as an HTML parser reads them, and only
// in plain ASCII, which every encoding a page may name reads alike; anything else, and the
// policy goes first.
qsizetype insertionPoint(QByteArrayView html)
{
    const qsizetype start = html.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    qsizetype at = start;
    for (;;) {
        while (at < html.size() && isHtmlSpace(html[at]))
            ++at;
        if (!html.sliced(at).startsWith("<!--"))
            break;
        at = commentEnd(html, at);
        if (at < 0)
            return start;
    }
    if (!startsWithCaseless(html, at, "<!doctype"))
        return start;
    const qsizetype end = html.indexOf('>', at);
    if (end < 0 || !isPlainAscii(html.sliced(start, end - start)))
        return start;
    return end + 1;
}

bool isXml(QByteArrayView mime)
{
    return mime == "text/xml" || mime == "application/xml" || mime == "text/xsl" || mime.endsWith("+xml");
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

// The UTF-16 a page is in, if it is: it would read the policy's ASCII as other characters. A
// byte-order mark decides before the type's charset, as in a browser, where "utf-16" means the
// little-endian form.
std::optional<QStringConverter::Encoding> utf16Of(QByteArrayView body, const QByteArray &charset)
{
    if (body.startsWith("\xFE\xFF"))
        return QStringConverter::Utf16BE;
    if (body.startsWith("\xFF\xFE"))
        return QStringConverter::Utf16LE;
    if (body.startsWith("\xEF\xBB\xBF"))
        return std::nullopt;
    const QByteArray name = charset.toLower();
    if (name == "utf-16be" || name == "unicodefffe")
        return QStringConverter::Utf16BE;
    for (const char *little : {"utf-16", "utf-16le", "unicode", "unicodefeff", "ucs-2", "csunicode", "iso-10646-ucs-2"})
        if (name == little)
            return QStringConverter::Utf16LE;
    return std::nullopt;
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

std::optional<QByteArray> ArtifactAnswer::withXmlPolicies(const QByteArray &xml, const QList<QByteArray> &policies)
{
    // Nothing an engine could read as an element: nothing to hold in.
    if (!xml.contains('<'))
        return xml;
    // No XML document holds a NUL; a reader that passes over one would place the policy
    // where the engine's reader does not.
    if (xml.contains('\0'))
        return std::nullopt;
    const qsizetype start = xml.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const QByteArray bytes = xml.sliced(start);
    // The root's start tag is found by a real XML reader: a doctype's internal subset may hold
    // anything. The answer is then given as UTF-8, so only UTF-8 is taken.
    if (QStringConverter::encodingForData(bytes).value_or(QStringConverter::Utf8) != QStringConverter::Utf8)
        return std::nullopt;
    QXmlStreamReader reader(bytes);
    QString encoding; // as the XML declaration names it
    while (!reader.atEnd() && reader.readNext() != QXmlStreamReader::StartElement) {
        if (reader.tokenType() == QXmlStreamReader::StartDocument)
            encoding = reader.documentEncoding().toString();
    }
    if (reader.tokenType() != QXmlStreamReader::StartElement || reader.hasError()
        || !(encoding.isEmpty() || encoding.compare(u"utf-8", Qt::CaseInsensitive) == 0))
        return std::nullopt;
    // The reader counts UTF-16 units: the same text in bytes, which must be those of the page.
    const QString text = QString::fromUtf8(bytes);
    const qint64 offset = reader.characterOffset();
    if (offset > text.size())
        return std::nullopt;
    const QByteArray opening = QStringView(text).first(qsizetype(offset)).toUtf8();
    if (!bytes.startsWith(opening) || !opening.endsWith('>'))
        return std::nullopt;
    const qsizetype end = start + opening.size();

    // An XHTML head anywhere is where the engine honours a policy <meta>, in any XML document.
    QByteArray head = "<head xmlns=\"http://www.w3.org/1999/xhtml\">";
    for (const QByteArray &policy : policies)
        head += "<meta http-equiv=\"Content-Security-Policy\" content=\"" + escaped(policy) + "\"/>";
    head += "</head>";
    QByteArray page = QByteArrayView(xml).first(end).toByteArray();
    if (page.endsWith("/>")) {
        // An empty root is opened, so that it can hold the policy, and closed after it.
        page.chop(2);
        head = '>' + head + "</" + reader.qualifiedName().toUtf8() + '>';
    }
    return page + head + xml.sliced(end);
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
        type = mimeTypeByName(path).name().toUtf8();
    const QByteArray mime = type.split(';').first().trimmed().toLower();
    const bool xml = isXml(mime);
    if (mime != "text/html" && !xml)
        return Reply{type, std::move(body)};

    QList<QByteArray> policies{defaultPolicy};
    if (const QByteArray own = headerValue(headers, "content-security-policy"); !own.isEmpty())
        policies.append(own);
    if (!xml) {
        QByteArray charset = charsetOf(type);
        if (const std::optional<QStringConverter::Encoding> wide = utf16Of(body, charset)) {
            body = QString(QStringDecoder(*wide).decode(body)).toUtf8();
            charset = "utf-8";
            type = mime + "; charset=utf-8";
        }
        return Reply{type, withPolicies(body, charset, policies)};
    }
    // A document that could not be given its policy is not shown at all.
    std::optional<QByteArray> page = withXmlPolicies(body, policies);
    if (!page)
        return Failure::failed;
    return Reply{mime + "; charset=utf-8", std::move(*page)};
}

} // namespace talvo
