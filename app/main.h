#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

// The entry point the engine runs (see host/engine/app_entry_point.h): names the application for
// its settings and folders, starts the start-up below and returns at once; the root view fills
// `view` when the start-up has run. Outside Windows, SIGTERM and SIGINT close the windows as the
// user would.
#if defined(_WIN32)
#define KESTROVA_APP_EXPORT __declspec(dllexport)
#else
#define KESTROVA_APP_EXPORT __attribute__((visibility("default")))
#endif
extern "C" KESTROVA_APP_EXPORT int kestrova_app_main(int argc, char** argv, QWidget* view);

// The steps of the start-up that tests replace.
struct StartupSteps {
    std::function<QCoro::Task<void>()> initialize;
    std::function<QCoro::Task<void>()> startLog;
    // The root view for the engine's view.
    std::function<QWidget*()> rootView;
    // Tells the user that the application cannot start, then calls `dismissed` once he has read it.
    std::function<void(const QString& detail, std::function<void()> dismissed)> showFailure;
    std::function<void(int code)> exit;

    // AppInitializer::init, AppLogger::init, MyApp, an error message box, the end of the process.
    static StartupSteps standard();
};

// The start-up, strictly in this order: the application style, the formatting locale "es_ES", the
// start-up seeding, the application log, then the root view in `view`. A failure of any
// step leaves the view empty, shows the failure and ends the process with the code 1. True when the root view
// was placed.
QCoro::Task<bool> startApplication(QPointer<QWidget> view, StartupSteps steps);

// The error message box of a start-up that failed; its object name.
inline constexpr const char* kStartupFailureBoxName = "startupFailureBox";
