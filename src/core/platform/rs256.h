#pragma once

#include <QByteArray>

namespace talvo {

// An RSASSA-PKCS1-v1_5 signature with SHA-256 over `input`, made with the RSA private key
// in `privateKeyPem` (PKCS#1 or PKCS#8 PEM). Throws talvo::Error when the key can't be read
// or the signing fails.
QByteArray signRs256(const QByteArray &privateKeyPem, const QByteArray &input);

} // namespace talvo
