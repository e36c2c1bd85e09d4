#pragma once

#include <QWidget>

#include "connectivity_pass.h"

class AppRouter;
class ConnectivityWatch;

// The root view: the application shell around the router over the route table (initial location
// "/"), and the connectivity listener that keeps isDeviceConnected current and sends what was
// stored while offline. It runs one connectivity pass as soon as it is shown in the event loop.
class MyApp : public QWidget {
    Q_OBJECT

  public:
    // With the platform's connectivity changes and the real pass.
    explicit MyApp(QWidget* parent = nullptr);
    // With the given pass steps; `watch` false listens to no connectivity change (tests call
    // connectivityPass().notifyChange() themselves).
    MyApp(ConnectivityPass::Hooks hooks, bool watch, QWidget* parent = nullptr);
    ~MyApp() override;

    AppRouter& router() const { return *_router; }
    ConnectivityPass& connectivityPass() const { return *_pass; }

  private:
    AppRouter* _router = nullptr;
    ConnectivityPass* _pass = nullptr;
    // The subscription to connectivity changes; it ends with the root view.
    ConnectivityWatch* _subscription = nullptr;
};
