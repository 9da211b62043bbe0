#pragma once

#include "core/platform/secretstore.h"

namespace talvo {

// SecretStore over the freedesktop Secret Service (libsecret). Items are generic passwords
// keyed by the attributes "service" and "account" in the default collection.
//
// libsecret's calls are synchronous D-Bus round trips that can wait indefinitely for an
// unlock prompt, so each runs on a thread of its own and the task resumes on the caller's
// thread when it ends. The threads are detached: a prompt nobody answers keeps only its own
// thread, never the event loop or the application's exit.
class SecretServiceStore final : public SecretStore
{
public:
    QCoro::Task<std::optional<QByteArray>> read(QString service, QString account) override;
    QCoro::Task<std::optional<QByteArray>> readWithoutPrompt(QString service, QString account) override;
    QCoro::Task<> save(QString service, QString account, QString label, QByteArray secret) override;
    QCoro::Task<bool> update(QString service, QString account, QByteArray secret) override;
    QCoro::Task<> remove(QString service, QString account) override;
    QCoro::Task<QList<SecretItem>> list(QString service) override;
};

} // namespace talvo
