#include "ui/character/webhostmodule.h"

#include "core/platform/logger.h"
#include "ui/character/characterevents.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QOpenGLContext>

// Qt's setter of the context every other one shares (declared in Qt's private
// qopenglcontext_p.h). AA_ShareOpenGLContexts would make that context while the application
// object is built, long before the first frame; the web engine needs it only now.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace talvo {

namespace {

const char *const moduleName = "talvo-webcharacter";
const char *const makerName = "talvo_makeWebCharacterHost";

WebCharacterHostMaker &linkedMaker()
{
    static WebCharacterHostMaker maker = nullptr;
    return maker;
}

// Stands in when the module is missing: nothing loads, so the character never gets ready.
class AbsentHost : public CharacterPageHost
{
public:
    using CharacterPageHost::CharacterPageHost;

    void load(const QUrl &) override { }
    void call(const QString &, const QJsonObject &, std::function<void(CallResult)>) override { }
    CharacterEvents &events() override { return m_events; }
    QWidget *view() override { return nullptr; }

private:
    CharacterEvents m_events;
};

void shareGraphicsContexts()
{
    if (QOpenGLContext::globalShareContext())
        return;
    auto *context = new QOpenGLContext(QCoreApplication::instance());
    if (!context->create())
        Logger::character().log(u"error", QStringLiteral("the shared graphics context couldn't be made"));
    qt_gl_set_global_share_context(context);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

WebCharacterHostMaker loadMaker()
{
    if (linkedMaker())
        return linkedMaker();
    static WebCharacterHostMaker loaded = [] {
        // The web engine looks for the shared context as its libraries load.
        shareGraphicsContexts();
        QLibrary module(QCoreApplication::applicationDirPath() + u'/' + QLatin1StringView(moduleName));
        auto maker = reinterpret_cast<WebCharacterHostMaker>(module.resolve(makerName));
        if (!maker)
            Logger::character().log(u"error",
                                    QStringLiteral("Talvo's character can't be shown: ") + module.errorString());
        return maker;
    }();
    return loaded;
}

} // namespace

std::unique_ptr<CharacterPageHost> makeWebCharacterHost()
{
    const WebCharacterHostMaker make = loadMaker();
    if (!make)
        return std::make_unique<AbsentHost>();
    return std::unique_ptr<CharacterPageHost>(make());
}

void useLinkedWebCharacterHost(WebCharacterHostMaker make) { linkedMaker() = make; }

} // namespace talvo
