#pragma once

// The settings pages the shell makes over the feed: each page's model is made with its view,
// belongs to it and goes with it.

#include <QList>

class QWidget;

namespace talvo {

class RunnerFeed;

// The sharing page, with a workspace model of its own.
QWidget *makeSharingSettingsView(RunnerFeed &feed);
// What the runner remembers.
QWidget *makeMemorySettingsView(RunnerFeed &feed);
// The runner's permissions and routines, for the top of the runner page.
QWidget *makeRunnerSections(RunnerFeed &feed);
// One page of `parts`, top to bottom.
QWidget *stackedPage(const QList<QWidget *> &parts);

} // namespace talvo
