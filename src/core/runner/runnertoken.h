#pragma once

// Where one follow of the runner on this computer finds its token: the runner's token file
// first, else the keyring. The keyring may prompt the user, so a follow asks it at most once
// to find a token and once more after the runner refused one: never once per pass. Nothing
// found is not remembered past the follow: a token stored in the keyring later is found by
// the next follow, or after the next refusal.

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace talvo {

class RunnerToken
{
public:
    // Reads the keyring item of the service; never throws.
    using KeyringRead = std::function<QCoro::Task<std::optional<QString>>(QString service)>;
    // Reads the runner's token file; never throws.
    using FileRead = std::function<std::optional<QString>()>;

    // The keyring service under which the runner on this computer keeps its token.
    static inline const QString keyringService = QStringLiteral("com.brindle.talvo.runner");

    explicit RunnerToken(KeyringRead keyring, FileRead file = readFile);

    // A token to begin with.
    QCoro::Task<std::optional<QString>> find();
    // A token other than the one the runner refused, or none.
    QCoro::Task<std::optional<QString>> replace(std::optional<QString> refused);

    // The token file of the runner on this computer; nothing when there is none or no data
    // folder.
    static std::optional<QString> readFile();

private:
    QCoro::Task<std::optional<QString>> askKeyring();

    KeyringRead m_keyring;
    FileRead m_file;
    bool m_askedToFind = false;
    bool m_askedAfterRefusal = false;
};

} // namespace talvo
