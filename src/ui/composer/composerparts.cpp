#include "ui/composer/composerparts.h"

#include "core/app/islandmodel.h"

namespace talvo {

void followTalkKey(const ComposerParts &parts, QObject *receiver, const std::function<void(bool listening)> &listening)
{
    const IslandModel *model = parts.talkKey;
    if (!model) {
        listening(false);
        return;
    }
    QObject::connect(model, &IslandModel::listeningChanged, receiver,
                     [model, listening] { listening(model->listening()); });
    listening(model->listening());
}

} // namespace talvo
