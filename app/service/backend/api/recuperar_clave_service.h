#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>

#include "service/backend/http_exchange.h"

class AdminAuthService;

// The two calls of the Super Admin password recovery, authenticated through AdminAuthService.
// Failures: RecuperarClaveException for an error status or an answer that is not a boolean; the
// login's own failures and transport failures as they come. The recovery dialog takes any failure
// for "false".
class RecuperarClaveService {
  public:
    static RecuperarClaveService& instance();

    // Asks the back-end to e-mail a recovery code to the company with that tax number.
    QCoro::Task<bool> solicitarReset(QString ruc);
    // Whether `code` is the valid recovery code of that company.
    QCoro::Task<bool> confirmarReset(QString ruc, QString code);

    // The trimmed body "true" or "false"; an error status or any other body fails.
    static bool _decodeBool(const HttpResponse& answer);

  private:
    explicit RecuperarClaveService(AdminAuthService& auth) : _auth(auth) {}

    // `shownPath` is the path as the log may show it: the recovery code masked.
    QCoro::Task<bool> _getBool(QByteArray encodedPath, QByteArray shownPath);

    AdminAuthService& _auth;
};
