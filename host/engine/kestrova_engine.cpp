#include "engine/kestrova_engine.h"

#include <unicode/udata.h>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLibrary>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <iostream>
#include <memory>

#include "engine/app_entry_point.h"

#if defined(_WIN32)
#include <windows.h>

#include <shellscalingapi.h>
#endif

namespace kestrova::engine {

struct PluginRegistrar {
    PluginRegistry* registry = nullptr;
    std::string name;
    bool registered = false;
};

struct PluginRegistry {
    std::vector<std::unique_ptr<PluginRegistrar>> registrars;
    std::vector<std::string> order;
};

struct View {
    QPointer<QWidget> widget;
};

struct Engine {
    PluginRegistry plugins;
    std::vector<std::pair<FrameCallback, void*>> nextFrame;
    QPointer<QWidget> view;
    // Context of every deferred call of the engine; it dies with the engine, and its calls with it.
    QPointer<QObject> frameWatcher;

    void renderFrame() {
        if (!view) return;
        // A hidden view still renders its frame, so that the window is revealed with content.
        if (view->isVisible())
            view->repaint();
        else
            (void)view->grab();
        frameDone();
    }

    void frameDone() {
        auto callbacks = std::move(nextFrame);
        nextFrame.clear();
        for (const auto& [callback, userData] : callbacks) callback(userData);
    }
};

struct ViewController {
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    std::unique_ptr<View> view = std::make_unique<View>();
};

namespace {

// Counts every paint of the view as a frame.
class FrameWatcher : public QObject {
  public:
    FrameWatcher(Engine* engine, QWidget* view) : QObject(view), _engine(engine) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, this, [engine = _engine] { engine->frameDone(); });
        return false;
    }

  private:
    Engine* _engine;
};

bool ensureApplication() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) return true;
    if (QCoreApplication::instance()) {
        std::cerr << "engine: the process runs a non-widget application object" << std::endl;
        return false;
    }
    // Started by a host without Qt (Windows): the engine owns the application object for the process.
    static int argc = 1;
    static char name[] = "kestrova";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    return true;
}

// Hands the ICU data file to ICU once per process; without one ICU keeps its built-in data.
void handIcuData(const QString& path) {
    static bool handed = false;
    if (handed || path.isEmpty() || !QFile::exists(path)) return;
    auto* file = new QFile(path);  // the mapping must outlive every use of ICU
    uchar* data = file->open(QIODevice::ReadOnly) ? file->map(0, file->size()) : nullptr;
    if (!data) {
        std::cerr << "engine: cannot read the ICU data file " << path.toStdString() << std::endl;
        delete file;
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    udata_setCommonData(data, &status);
    if (U_FAILURE(status))
        std::cerr << "engine: ICU refused its data file: " << u_errorName(status) << std::endl;
    handed = true;
}

KestrovaAppMain* resolveEntryPoint(const EngineProperties& properties) {
    const QString path = QString::fromStdU16String(properties.applicationLibraryPath);
    QLibrary library(path);  // never unloaded: the application's code stays referenced by Qt
    if (!library.load()) {
        std::cerr << "engine: cannot load the application library: " << library.errorString().toStdString()
                  << std::endl;
        return nullptr;
    }
    const std::string name =
        properties.entryPointName.empty() ? kDefaultEntryPoint : properties.entryPointName;
    auto* entryPoint = reinterpret_cast<KestrovaAppMain*>(library.resolve(name.c_str()));
    if (!entryPoint) std::cerr << "engine: the application library has no entry point " << name << std::endl;
    return entryPoint;
}

}  // namespace

ViewController* createViewController(int width, int height, const EngineProperties& properties) {
    if (!ensureApplication()) return nullptr;
    handIcuData(QString::fromStdU16String(properties.icuDataPath));
    QDir::setSearchPaths(QStringLiteral("assets"), {QString::fromStdU16String(properties.assetsPath)});
    KestrovaAppMain* entryPoint = resolveEntryPoint(properties);
    if (!entryPoint) return nullptr;

    auto controller = std::make_unique<ViewController>();
    auto* widget = new QWidget;
    widget->setObjectName(QStringLiteral("kestrovaEngineView"));
    widget->setFocusPolicy(Qt::StrongFocus);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    widget->resize(qMax(1, qRound(width / ratio)), qMax(1, qRound(height / ratio)));
#if defined(_WIN32)
    widget->setAttribute(Qt::WA_NativeWindow);
#endif
    controller->view->widget = widget;
    controller->engine->view = widget;
    controller->engine->frameWatcher = new FrameWatcher(controller->engine.get(), widget);
    widget->installEventFilter(controller->engine->frameWatcher.data());

    std::vector<std::string> arguments = properties.entryPointArguments;
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int started = entryPoint(static_cast<int>(arguments.size()), argv.data(), widget);
    if (started != 0) {
        std::cerr << "engine: the application did not start (" << started << ")" << std::endl;
        destroyViewController(controller.release());
        return nullptr;
    }
    return controller.release();
}

void destroyViewController(ViewController* controller) {
    if (!controller) return;
    std::unique_ptr<ViewController> owned(controller);
    owned->engine->nextFrame.clear();
    delete owned->engine->frameWatcher.data();
    if (QWidget* widget = owned->view->widget) {
        // The call may come from inside an event of one of the application's widgets: the view
        // goes at the next turn of the loop, not under that widget's feet.
        widget->hide();
        widget->setParent(nullptr);
        widget->deleteLater();
    }
}

Engine* controllerEngine(ViewController* controller) {
    return controller ? controller->engine.get() : nullptr;
}

View* controllerView(ViewController* controller) {
    return controller && controller->view->widget ? controller->view.get() : nullptr;
}

NativeWindow viewNativeWindow(View* view) {
    if (!view || !view->widget) return nullptr;
#if defined(_WIN32)
    return reinterpret_cast<NativeWindow>(view->widget->winId());
#else
    return view->widget.data();
#endif
}

std::optional<std::intptr_t> handleTopLevelMessage(ViewController*, NativeWindow, std::uint32_t,
                                                   std::uintptr_t, std::intptr_t) {
    // Qt handles the messages of its own windows; none of the top-level window's are the engine's.
    return std::nullopt;
}

void reloadSystemFonts(Engine* engine) {
    if (!engine || !engine->view) return;
    // Every widget of the view resolves its font again and lays its text out anew.
    QEvent change(QEvent::ApplicationFontChange);
    QCoreApplication::sendEvent(engine->view, &change);
    for (QWidget* child : engine->view->findChildren<QWidget*>()) QCoreApplication::sendEvent(child, &change);
    engine->view->update();
}

void setNextFrameCallback(Engine* engine, FrameCallback callback, void* userData) {
    if (engine && callback) engine->nextFrame.emplace_back(callback, userData);
}

void forceRedraw(ViewController* controller) {
    if (!controller || !controller->engine->frameWatcher) return;
    Engine* engine = controller->engine.get();
    QTimer::singleShot(0, engine->frameWatcher.data(), [engine] { engine->renderFrame(); });
}

PluginRegistry* pluginRegistry(Engine* engine) {
    return engine ? &engine->plugins : nullptr;
}

PluginRegistrar* registrarForPlugin(PluginRegistry* registry, const char* pluginName) {
    if (!registry || !pluginName) return nullptr;
    for (const auto& registrar : registry->registrars)
        if (registrar->name == pluginName) return registrar.get();
    auto registrar = std::make_unique<PluginRegistrar>();
    registrar->registry = registry;
    registrar->name = pluginName;
    registry->registrars.push_back(std::move(registrar));
    return registry->registrars.back().get();
}

void registerPlugin(PluginRegistrar* registrar) {
    if (!registrar || registrar->registered) return;
    registrar->registered = true;
    registrar->registry->order.push_back(registrar->name);
}

std::vector<std::string> registeredPlugins(PluginRegistry* registry) {
    return registry ? registry->order : std::vector<std::string>{};
}

int monitorDpi(NativeMonitor monitor) {
#if defined(_WIN32)
    UINT dpiX = 96, dpiY = 96;
    if (monitor &&
        SUCCEEDED(GetDpiForMonitor(static_cast<HMONITOR>(monitor), MDT_EFFECTIVE_DPI, &dpiX, &dpiY)))
        return static_cast<int>(dpiX);
    return 96;
#else
    // On the Qt stand-in a monitor is a QScreen; one that has gone away counts as the primary.
    const QScreen* screen = QGuiApplication::primaryScreen();
    for (QScreen* candidate : QGuiApplication::screens())
        if (candidate == monitor) screen = candidate;
    return screen ? qRound(96.0 * screen->devicePixelRatio()) : 96;
#endif
}

void resyncOutputStreams() {
    std::ios::sync_with_stdio(true);
}

}  // namespace kestrova::engine
