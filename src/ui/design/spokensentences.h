#pragma once

// Words put together for a screen reader to read as one run of sentences: a control's name
// made of several parts (a card's question and the command it allows, a task's state and age).

#include <QString>
#include <QStringList>

namespace talvo {

// The parts that say something, in order, each ended as a sentence: a full stop goes between
// two parts unless the first already ends one.
QString spokenSentences(const QStringList &parts);

} // namespace talvo
