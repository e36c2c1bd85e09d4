#pragma once

#include <QPointer>

#include "model/request_model.h"
#include "pages/components/app_scaffold.h"

class ListState;
class QGridLayout;
class QStackedWidget;
class RequestForm;

// "/request": the request notes of the hosted database, one card each; "Add" writes a new one.
// A card's "See Detail" opens its note in the form over the list.
class Request : public AppScaffold {
    Q_OBJECT

  public:
    explicit Request(QWidget* parent = nullptr);

    RequestForm* openForm() const { return _form; }

  private:
    void render();
    void open(const RequestModel& request);

    QStackedWidget* _stack;
    ListState* _state;
    QWidget* _cards;
    QGridLayout* _grid;
    QPointer<RequestForm> _form;
};
