#pragma once

#include "core/runner/runnerrequest.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

namespace talvo {

// Signs a message with the installation key (ECDSA P-256 over SHA-256) and returns r ‖ s,
// 64 bytes. Throws what stopped it.
using ControlPlaneSigner = std::function<QByteArray(QByteArrayView message)>;

// What a signed control-plane request needs of the installation key.
struct InstallationSigner
{
    QByteArray publicKey; // X9.63 uncompressed, 65 bytes
    ControlPlaneSigner sign;
};

// The signer of a stored installation key: three characters of kind, then standard base64
// of the key. "se:" names a hardware-held key, which this computer has no way to use;
// any other kind is a software key's 32-byte scalar. The signer keeps only the decoded
// bytes and rebuilds the key at each call. Throws Error with a sentence when the value
// can't be used.
InstallationSigner installationSigner(const QString &stored);

// Sets "Talvo-Key", "Talvo-Timestamp", "Talvo-Nonce" and "Talvo-Signature" over the
// request's method, decoded path, `now` in whole seconds, a fresh nonce and its body bytes
// as they will be sent. A signer failure passes on and leaves the request unsigned; the
// request must not change afterwards.
void signControlPlaneRequest(RunnerRequest &request, const QByteArray &publicKey, const ControlPlaneSigner &signer,
                             const QDateTime &now);

// The text that precedes the body in the signed message.
QByteArray controlPlaneCanonicalText(QByteArrayView method, const QString &path, qint64 timestamp,
                                     const QByteArray &nonce);

} // namespace talvo
