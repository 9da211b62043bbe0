#pragma once

// Checks an approval as the runner does: an ECDSA P-256 / SHA-256 signature in DER, given
// in standard base64, against the X9.63 public key that was registered (base64 too).

#include <QByteArray>
#include <QString>

namespace talvo::test {

bool verifiesApproval(const QString &publicKeyBase64, const QByteArray &text, const QString &signatureBase64);

} // namespace talvo::test
