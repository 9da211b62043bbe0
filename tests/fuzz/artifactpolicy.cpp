// Any bytes as an artifact page of a script-capable type: an HTML page gets its policy where
// nothing before it can be markup that runs (only white space, whole comments and a doctype,
// in plain ASCII); an XML document either fails or gets an XHTML head of policies as the first
// child of its root.
#include "core/records/artifacts/artifactanswer.h"

#include <QXmlStreamReader>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const char *const types[] = {"text/html", "text/html; charset=utf-16", "image/svg+xml", "application/xhtml+xml",
                             "text/xml"};

void checkHtml(const QByteArray &page)
{
    // The page's own text may hold a "<meta charset=" of its own; the policy's is unlikely.
    const qsizetype policy = page.indexOf("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'self'");
    const qsizetype at = policy < 0 ? -1 : page.lastIndexOf("<meta charset=", policy);
    if (at < 0)
        std::abort();
    // What comes before the policy: a byte-order mark, then nothing, or a doctype at its end.
    QByteArrayView before = QByteArrayView(page).first(at);
    if (before.startsWith("\xEF\xBB\xBF"))
        before = before.sliced(3);
    if (before.isEmpty())
        return;
    if (!before.endsWith('>') || !QByteArrayView(before).toByteArray().toLower().contains("<!doctype"))
        std::abort();
    for (const char c : before) {
        if (uchar(c) >= 0x7f || (uchar(c) < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f'))
            std::abort();
    }
    // White space and comments, read as HTML reads them, then one doctype that ends at its
    // first ">": no tag that a parser could run.
    const QByteArray lower = before.toByteArray().toLower();
    QByteArrayView rest = lower;
    for (;;) {
        rest = rest.trimmed();
        if (!rest.startsWith("<!--"))
            break;
        qsizetype end = -1;
        if (rest.sliced(4).startsWith(">")) {
            end = 5;
        } else if (rest.sliced(4).startsWith("->")) {
            end = 6;
        } else {
            const qsizetype close = rest.indexOf("-->", 4);
            const qsizetype bang = rest.indexOf("--!>", 4);
            if (close >= 0 && (bang < 0 || close < bang))
                end = close + 3;
            else if (bang >= 0)
                end = bang + 4;
        }
        if (end < 0)
            std::abort();
        rest = rest.sliced(end);
    }
    if (!rest.startsWith("<!doctype") || rest.indexOf('>') != rest.size() - 1)
        std::abort();
}

void checkXml(const QByteArray &document)
{
    if (!document.contains('<'))
        return;
    QXmlStreamReader reader(document);
    int starts = 0;
    while (!reader.atEnd() && starts < 2) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        ++starts;
    }
    if (starts < 2 || reader.name() != u"head" || reader.namespaceUri() != u"http://www.w3.org/1999/xhtml")
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const char *type = types[input.ConsumeIntegralInRange<std::size_t>(0, std::size(types) - 1)];
    const std::string body = input.ConsumeRemainingBytesAsString();
    const auto answer = talvo::ArtifactAnswer::from(200, {{"Content-Type", type}}, QByteArray::fromStdString(body),
                                                    QStringLiteral("index.html"));
    const auto *reply = std::get_if<talvo::ArtifactAnswer::Reply>(&answer);
    if (!reply)
        return 0;
    if (reply->type.startsWith("text/html"))
        checkHtml(reply->body);
    else
        checkXml(reply->body);
    return 0;
}
