/*
 * Feeds the tray from two sources: the application front when there is one, otherwise the runner
 * feed alone. Each group of lines has one lambda that rereads the current values, run once at the
 * start and then on every signal that concerns it.
 */
#include "ui/shell/traylines.h"

#include "core/app/islandcontroller.h"
#include "core/app/islandmodel.h"
#include "core/app/updater.h"
#include "core/feed/runnerfeed.h"
#include "ui/shell/talvotray.h"

namespace talvo {

void followTrayLines(TalvoTray &tray, RunnerFeed &feed, IslandController *island)
{
    const auto lines = [&tray, &feed, island] {
        if (!island) {
            tray.setCounts(feed.state().working, feed.state().waiting);
            return;
        }
        tray.setStatus(island->model().menuStatus());
        tray.setCounts(feed.state().working, static_cast<int>(island->model().needsYouCount()));
    };
    if (island) {
        // `tray` is the context object, so the connections end with it and the lambda's reference
        // to it is never used afterwards.
        QObject::connect(&island->model(), &IslandModel::menuLinesChanged, &tray, lines);
    } else {
        QObject::connect(&feed.store(), &FeedStore::workingChanged, &tray, lines);
        QObject::connect(&feed.store(), &FeedStore::waitingChanged, &tray, lines);
    }
    // The signals report changes only, so the values already there have to be set by hand.
    lines();
    if (!island)
        return;
    Updater &updater = island->updater();
    const auto offer = [&tray, &updater] {
        tray.setUpdateOffer(Updater::offerTitle(updater.offer(), updater.waiting()), updater.waiting());
    };
    QObject::connect(&updater, &Updater::offerChanged, &tray, offer);
    QObject::connect(&updater, &Updater::waitingChanged, &tray, offer);
    offer();
}

} // namespace talvo
