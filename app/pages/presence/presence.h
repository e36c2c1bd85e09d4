#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <cstdint>
#include <vector>

#include "model/presence_model.h"
#include "pages/components/dated_list_page.h"

// "/presence": the check-ins and check-outs of presenceController's window, oldest first, with the
// user's name looked up for each row; "Add" opens PresenceForm in a side sheet.
class Presence : public DatedListPage {
    Q_OBJECT

  public:
    explicit Presence(QWidget* parent = nullptr);

  private:
    void fill(const std::vector<PresenceModel>& presences);
    static QCoro::Task<void> showName(QPointer<Presence> self, quint64 generation, int row, int64_t user);

    // Each fill of the table counts up, so a name that answers after a newer fill is dropped.
    quint64 _generation = 0;
};
