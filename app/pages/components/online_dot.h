#pragma once

#include <QLabel>

class QHBoxLayout;

// The small circle of the back-office forms: green while the device is online, grey otherwise. Its
// `online` property follows the flag too, for style sheets and tests.
class OnlineDot : public QLabel {
    Q_OBJECT

  public:
    explicit OnlineDot(QWidget* parent = nullptr);

    bool showsOnline() const { return _online; }

  private:
    void follow();

    bool _online = false;
};

// The top row of a back-office form: `dot` on the left, `close` on the right.
QHBoxLayout* onlineRow(OnlineDot* dot, QWidget* close);
