#pragma once

#include <QString>

namespace talvo {

// Our own sentence for a runner's refusal with this HTTP status, where it gave none of its own.
QString runnerStatusSentence(int status);

// Words that another program sent, made fit to show in a line of plain text: control
// characters and direction overrides gone, runs of white space one space, long texts cut
// with an ellipsis.
QString foreignWords(const QString &words);

// What a refusal that carried the runner's own words says: those words, whatever they begin
// with ("talvid couldn't reach …"), as one line of plain text; our sentence for the status
// when nothing is left of them or they are a page of markup.
QString runnerRefusalSentence(const QString &words, int status);

} // namespace talvo
