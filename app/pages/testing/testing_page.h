#pragma once

#include <QWidget>

// An empty page for trying things out; nothing leads to it and it has no drawer.
class TestingPage : public QWidget {
    Q_OBJECT

  public:
    explicit TestingPage(QWidget* parent = nullptr);
};
