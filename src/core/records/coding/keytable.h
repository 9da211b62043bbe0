#pragma once

// The keys of one field list, for finding them among an object's members by their bytes.
// Each of 256 buckets, chosen by the length and a few bytes of a key, holds the keys of its
// hash one after another: mostly one, and a key the list does not name is mostly turned
// away by its length. Only the record coding includes this.

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <QtGlobal>

#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

namespace talvo::coding_detail {

class KeyTable
{
public:
    KeyTable(const QLatin1StringView *keys, std::size_t count);

    // The key's place in the list, or -1 when the list does not name it.
    int find(const char *key, std::size_t size) const noexcept
    {
        const unsigned bucket = hash(key, size);
        for (unsigned i = m_starts[bucket], end = m_starts[bucket + 1]; i < end; ++i) {
            const Entry &entry = m_entries[i];
            if (entry.size == size && same(entry.data, key, size))
                return entry.index;
        }
        return -1;
    }

private:
    struct Entry
    {
        const char *data;
        std::size_t size;
        int index;
    };

    // Keys are short: compared in words, overlapping, without a call.
    static bool same(const char *a, const char *b, std::size_t size) noexcept
    {
        if (size >= 8) {
            for (std::size_t at = 0;; at += 8) {
                if (at + 8 >= size)
                    return word<quint64>(a + size - 8) == word<quint64>(b + size - 8);
                if (word<quint64>(a + at) != word<quint64>(b + at))
                    return false;
            }
        }
        if (size >= 4)
            return word<quint32>(a) == word<quint32>(b) && word<quint32>(a + size - 4) == word<quint32>(b + size - 4);
        for (std::size_t i = 0; i < size; ++i) {
            if (a[i] != b[i])
                return false;
        }
        return true;
    }

    template<class Word>
    static Word word(const char *at) noexcept
    {
        Word value;
        std::memcpy(&value, at, sizeof value);
        return value;
    }

    static unsigned hash(const char *key, std::size_t size) noexcept
    {
        if (size == 0)
            return 0;
        return unsigned(size * 131 + uchar(key[0]) * 31 + uchar(key[size / 2]) * 7 + uchar(key[size - 1])) & 255;
    }

    std::array<quint16, 257> m_starts{};
    std::vector<Entry> m_entries; // by bucket
    std::vector<QByteArray> m_utf8; // the keys as a parsed document spells them
};

inline KeyTable::KeyTable(const QLatin1StringView *keys, std::size_t count)
{
    // Field lists name their keys in Latin-1; documents hold UTF-8.
    m_utf8.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        m_utf8.push_back(QString(keys[i]).toUtf8());
    std::array<quint16, 257> sizes{};
    for (const QByteArray &key : m_utf8)
        ++sizes[hash(key.constData(), std::size_t(key.size()))];
    for (std::size_t bucket = 0; bucket < 256; ++bucket)
        m_starts[bucket + 1] = quint16(m_starts[bucket] + sizes[bucket]);
    m_entries.resize(count);
    std::array<quint16, 257> next = m_starts;
    for (std::size_t i = 0; i < count; ++i) {
        const QByteArray &key = m_utf8[i];
        const auto size = std::size_t(key.size());
        m_entries[next[hash(key.constData(), size)]++] = Entry{key.constData(), size, int(i)};
    }
}

} // namespace talvo::coding_detail
