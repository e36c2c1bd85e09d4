#pragma once

#include "pages/components/app_scaffold.h"

// An empty page for trying things out; nothing leads to it and it has no drawer.
class TestingPage : public AppScaffold {
    Q_OBJECT

  public:
    explicit TestingPage(QWidget* parent = nullptr);
};
