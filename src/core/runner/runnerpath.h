#pragma once

#include <QLatin1StringView>
#include <QString>

#include <optional>

namespace talvo {

// Percent-encodes everything but the letters, marks and numbers of any script (what Talvo
// calls the alphanumeric set): "-", ".", "_", "~", "/", "&", "=", "+" and spaces all become
// "%" and two upper-case hexadecimal digits per UTF-8 byte.
QString percentEncodeAlphanumeric(QStringView text);

// Percent-encodes everything that cannot stand inside one path segment: only the ASCII
// letters and digits and ! $ & ' ( ) * + , - . : = @ _ ~ stay; "/", "?", "#", "%", spaces
// and every other character are encoded.
QString percentEncodeSegment(QStringView text);

// A path relative to the runner's base, with its query, built from pieces that are each
// encoded as they must be. Ids always become exactly one segment, so no id can reach another
// endpoint; ids that would be read as "this folder" or "the folder above" ("", ".", "..")
// are refused, and the refusal surfaces when the request is built, before anything is sent.
class RunnerPath
{
public:
    // Fixed words of the endpoint, "v1/jobs", sent as they stand (literals only).
    explicit RunnerPath(const char *words);

    RunnerPath &words(const char *words);
    // An id as the runner gave it, as one segment.
    RunnerPath &id(const QString &id);
    // An id as one segment with only letters, marks and numbers left unescaped.
    RunnerPath &alphanumericId(const QString &id);
    RunnerPath &number(qint64 value);
    // A file path inside a folder of the runner: one segment per piece between slashes;
    // empty and "." pieces are dropped, ".." is refused.
    RunnerPath &filePath(const QString &path);

    RunnerPath &query(const char *name, qint64 value);
    // A fixed value made of words of the endpoint ("done", "merge,apple"), sent as it stands
    // (literals only).
    RunnerPath &wordsQuery(const char *name, const char *words);
    // Text as a query value, in the alphanumeric set, so that it cannot add parameters.
    RunnerPath &textQuery(const char *name, const QString &text);

    // "v1/jobs/a%3Fb/stop" and "limit=50" (empty when there is no query). They throw the
    // RunnerError of the first piece that was refused.
    QString encodedPath() const;
    QString encodedQuery() const;

private:
    void append(const QString &segment);
    void appendId(const QString &id, const QString &segment);
    void addQuery(const char *name, const QString &encodedValue);
    void throwIfRefused() const;

    QString m_path;
    QString m_query;
    std::optional<QString> m_refusal;
};

} // namespace talvo
