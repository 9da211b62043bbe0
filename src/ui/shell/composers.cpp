/*
 * Fills in what a message box may use; without a model it gets only drafts, and its send callback
 * does nothing once the model is gone.
 */
#include "ui/shell/composers.h"

#include "core/app/islandmodel.h"

#include <QPointer>

namespace talvo {

ComposerParts composerParts(IslandModel *model, Settings &drafts, bool mainTray)
{
    ComposerParts parts;
    parts.drafts = &drafts;
    if (!model)
        return parts;
    if (mainTray)
        parts.tray = &model->tray();
    parts.voice = &model->voice();
    parts.talkKey = model;
    parts.send = [model = QPointer<IslandModel>(model)](const QString &text) {
        if (model)
            model->send(text);
    };
    return parts;
}

} // namespace talvo
