#pragma once

// Whether a text shows in a face whose glyphs share one advance, as a key compared character
// by character must: asked of the glyphs, never of a face's name or fixed-pitch flag, which
// differ from one machine's fonts to another's.
//
//     EXPECT_TRUE(test::sharesOneAdvance(label->font(), key));

#include <QFontMetricsF>
#include <QString>

#include <gtest/gtest.h>

namespace talvo::test {

inline testing::AssertionResult sharesOneAdvance(const QFont &font, const QString &text)
{
    const QFontMetricsF metrics(font);
    const qreal advance = metrics.horizontalAdvance(u'W');
    // The narrowest and widest of letters are asked as well, whatever the text holds.
    for (const QChar character : text + QStringLiteral("iW")) {
        if (metrics.horizontalAdvance(character) != advance)
            return testing::AssertionFailure() << "'" << QString(character).toStdString() << "' is "
                                               << metrics.horizontalAdvance(character) << " wide, 'W' " << advance;
    }
    return testing::AssertionSuccess();
}

} // namespace talvo::test
