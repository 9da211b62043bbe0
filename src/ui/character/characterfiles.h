#pragma once

// The files of the character's page, served to its web view under the "talvo" scheme from a
// folder that the path can never leave.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <variant>

namespace talvo {

class CharacterFiles
{
public:
    enum class Failure { badUrl, fileDoesNotExist };

    struct File
    {
        QByteArray mimeType;
        QByteArray bytes;
    };

    // The built-in page by default.
    explicit CharacterFiles(QString root = QStringLiteral(":/Character"));

    // The file the request's path names (host and query play no part).
    std::variant<File, Failure> reply(const QUrl &url) const;

    // By the extension as written: html, js and css by name, anything else as bytes.
    static QByteArray mimeTypeFor(const QString &path);

private:
    QString m_root;
};

} // namespace talvo
