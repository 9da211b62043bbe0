/*
 * Tells a callback whether the talk key listens, or whether the voice card shows, once at the call
 * and then on each change signal while the receiver lives.
 */
#include "ui/composer/composerparts.h"

#include "core/app/islandmodel.h"
#include "core/composer/voice.h"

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

void followTalkCard(const ComposerParts &parts, QObject *receiver, const std::function<void(bool shown)> &shown)
{
    const IslandModel *model = parts.talkKey;
    const Voice *voice = parts.voice;
    if (!model || !voice) {
        shown(false);
        return;
    }
    // Both signals share one answer, so the card stays up when listening ends with a sentence
    // still in said().
    const auto tell = [model, voice, shown] { shown(model->listening() || voice->said()); };
    QObject::connect(model, &IslandModel::listeningChanged, receiver, tell);
    QObject::connect(voice, &Voice::saidChanged, receiver, tell);
    tell();
}

} // namespace talvo
