/*
 * Hands out one ArtifactWeb maker, a linked one if a program set it and otherwise the one the web
 * module gives, and adds the WebRTC switch to the Chromium flags.
 */
#include "ui/pages/artifacts/artifactweb.h"

#include "core/platform/logger.h"
#include "ui/character/webhostmodule.h"

namespace talvo {

namespace {

ArtifactWeb *&linked()
{
    static ArtifactWeb *web = nullptr;
    return web;
}

} // namespace

ArtifactWeb *artifactWeb()
{
    if (linked())
        return linked();
    // Runs once, on the first call without a linked maker. A failed lookup is kept as null, so
    // later calls neither try nor log again.
    static ArtifactWeb *loaded = [] {
        QString problem;
        using Maker = ArtifactWeb *(*)();
        const auto make = reinterpret_cast<Maker>(webModuleSymbol("talvo_artifactWeb", problem));
        if (!make) {
            Logger::character().log(u"error", QStringLiteral("artifact pages can't be shown: ") + problem);
            return static_cast<ArtifactWeb *>(nullptr);
        }
        return make();
    }();
    return loaded;
}

void useLinkedArtifactWeb(ArtifactWeb *web) { linked() = web; }

void addArtifactWebFlags()
{
    static constexpr QByteArrayView flag = "--force-webrtc-ip-handling-policy=disable_non_proxied_udp";
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.contains(flag))
        return;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.isEmpty() ? flag.toByteArray() : flags + ' ' + flag.toByteArray());
}

} // namespace talvo
