#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

namespace talvo::crypto {

// Key material that is wiped when it goes: a buffer of its own (never shared, unlike
// QByteArray), cleansed on destruction and before it is overwritten.
class SecretBytes
{
public:
    SecretBytes() = default;
    explicit SecretBytes(qsizetype size);
    explicit SecretBytes(QByteArrayView bytes);
    SecretBytes(const SecretBytes &other);
    SecretBytes(SecretBytes &&other) noexcept;
    SecretBytes &operator=(const SecretBytes &other);
    SecretBytes &operator=(SecretBytes &&other) noexcept;
    ~SecretBytes();

    unsigned char *data() noexcept { return m_bytes.get(); }
    const unsigned char *data() const noexcept { return m_bytes.get(); }
    qsizetype size() const noexcept { return m_size; }
    bool isEmpty() const noexcept { return m_size == 0; }
    QByteArrayView view() const noexcept
    {
        return QByteArrayView(reinterpret_cast<const char *>(m_bytes.get()), m_size);
    }
    // A plain copy, for the wire or for a test; the caller owns its lifetime.
    QByteArray toByteArray() const { return view().toByteArray(); }

    // Compared in constant time.
    friend bool operator==(const SecretBytes &a, const SecretBytes &b) noexcept;

private:
    void wipe() noexcept;

    std::unique_ptr<unsigned char[]> m_bytes;
    qsizetype m_size = 0;
};

} // namespace talvo::crypto
