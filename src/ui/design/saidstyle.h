#pragma once

// Agent text as styled runs: inline Markdown, code spans, links, references and paths
// picked out, and the last words dimmed while they fade in.

#include "ui/design/styledmarkdown.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

namespace talvo {

// Gives [start, start + length) of `text` the look of inline code.
void styleAsCode(StyledText &text, qsizetype start, qsizetype length);

// Markdown links and code win over the links, code, references and paths found in the text.
StyledText styledSaid(const QString &text);

// The paragraphs of `text` (split at blank lines, none empty), each a list of its lines;
// plain text is one block of one line.
QList<QStringList> saidBlocks(const QString &text, bool plain);

// `text` with its last words dimmed: the last entry of `fading` is the last word's opacity,
// the one before it the word before, and so on. Runs without a colour take `color`.
StyledText fadedSaid(const StyledText &text, const QList<double> &fading, const QColor &color);

} // namespace talvo
