#pragma once

// Arithmetic on counts the runner sends: a result beyond the 64-bit range stops at its
// edge instead of wrapping.

#include <QtGlobal>

#include <limits>

namespace talvo {

inline qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

inline qint64 saturatingSubtract(qint64 a, qint64 b)
{
    qint64 difference = 0;
    if (__builtin_sub_overflow(a, b, &difference))
        return b < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return difference;
}

// a × b / c truncated toward zero, worked out exactly in 128 bits; a quotient beyond the
// 64-bit range stops at its edge. `c` must not be 0.
inline qint64 saturatingMulDiv(qint64 a, qint64 b, qint64 c)
{
    const __int128 quotient = __int128(a) * __int128(b) / __int128(c);
    if (quotient > std::numeric_limits<qint64>::max())
        return std::numeric_limits<qint64>::max();
    if (quotient < std::numeric_limits<qint64>::min())
        return std::numeric_limits<qint64>::min();
    return qint64(quotient);
}

} // namespace talvo
