#include "ui/character/webhostmodule.h"

#include "core/platform/logger.h"
#include "ui/character/characterevents.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibrary>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <utility>

// Qt's getter and setter of the context every other one shares (declared in Qt's private
// qopenglcontext_p.h).
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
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

WebCharacterHostMaker loadMaker()
{
    if (linkedMaker())
        return linkedMaker();
    static WebCharacterHostMaker loaded = [] {
        QString problem;
        auto maker = reinterpret_cast<WebCharacterHostMaker>(webModuleSymbol(makerName, problem));
        if (!maker)
            Logger::character().log(u"error", QStringLiteral("Talvo's character can't be shown: ") + problem);
        return maker;
    }();
    return loaded;
}

} // namespace

QFunctionPointer webModuleSymbol(const char *name, QString &problem)
{
    QLibrary module(QCoreApplication::applicationDirPath() + u'/' + QLatin1StringView(moduleName));
    const QFunctionPointer symbol = module.resolve(name);
    if (!symbol)
        problem = module.errorString();
    return symbol;
}

void reserveSharedGraphicsContext()
{
    if (qt_gl_global_share_context())
        return;
    // The application makes the shared context with itself unless one is set already. This one
    // is never made: nothing draws through OpenGL.
    qt_gl_set_global_share_context(new QOpenGLContext);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

const char *const openGLLayerName = "QT_XCB_GL_INTEGRATION";

// Whether leaveOpenGLUnloaded() set the variable, rather than the user.
bool &openGLLayerSetHere()
{
    static bool set = false;
    return set;
}

void leaveOpenGLUnloaded()
{
    if (qEnvironmentVariableIsSet(openGLLayerName))
        return;
    qputenv(openGLLayerName, "none");
    openGLLayerSetHere() = true;
}

void keepOpenGLUnloadedToOurselves()
{
    if (!std::exchange(openGLLayerSetHere(), false))
        return;
    // The X11 platform reads the variable the first time OpenGL is asked about, and keeps its
    // answer: asked now, the answer stays "none" once the variable is gone.
    if (QGuiApplication::platformName() == u"xcb")
        QOpenGLContext::supportsThreadedOpenGL();
    qunsetenv(openGLLayerName);
}

void useSoftwareQuickRenderer() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

std::unique_ptr<CharacterPageHost> makeWebCharacterHost()
{
    const WebCharacterHostMaker make = loadMaker();
    if (!make)
        return std::make_unique<AbsentHost>();
    return std::unique_ptr<CharacterPageHost>(make());
}

void useLinkedWebCharacterHost(WebCharacterHostMaker make) { linkedMaker() = make; }

} // namespace talvo
