#pragma once

// The hosted database client: request notes live in a PostgreSQL database reached with the
// connection of the installation settings (hosteddb/host, port, database, user, password, sslmode).
//
// Every call reads the connection settings again, opens its own connection, runs parameterised
// statements only (no value is ever part of the SQL text) and closes it; the table is created when
// absent. Nothing blocks the event loop: every wait for the server is awaited (service/backend/pg_async.h),
// the connection within its time limit and each statement within its own.
//
// A SupabaseHelper has no state; make one where it is needed. Every failure (nothing configured, no
// server, a refused statement, bad input) is a HostedDbError with a Spanish message for the user.

#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <vector>

#include "model/request_model.h"

class HostedDbError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    explicit HostedDbError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

class SupabaseHelper {
  public:
    // Names the signed-in user; none while nobody is signed in.
    using CurrentUserProvider = std::function<std::optional<QString>()>;

    // Who writes new notes: their "usuario" is always this user, whatever the caller's map holds.
    // Until one is set, nobody counts as signed in and no note can be added.
    static void setCurrentUserProvider(CurrentUserProvider provider);

    struct Timeouts {
        std::chrono::milliseconds connect{5000};
        std::chrono::milliseconds statement{15000};
    };
    // The time limits of every later call (tests shorten them).
    static void setTimeouts(Timeouts timeouts);

    // The statuses a note may hold, in the order the form offers them.
    static const QStringList& statuses();

    // Every note, in creation (id) order.
    QCoro::Task<std::vector<RequestModel>> getRequests();
    // Stores a new note from its JSON form ("id", "title", "note", "status", "created_at"); a note
    // with a stored id is refused, never replaced. Needs a signed-in user.
    QCoro::Task<void> addRequest(nlohmann::ordered_json request);
    // Gives a stored note a new title; a blank title is refused.
    QCoro::Task<void> renameRequest(int64_t id, QString title);
    // Saves the edited document and status of a stored note.
    QCoro::Task<void> updateRequest(int64_t id, QString note, QString status);
    // A note's document above this many characters is refused by addRequest and updateRequest, and
    // one stored by others is not opened: reading it would hold the window for seconds.
    static constexpr qsizetype kMaxNoteChars = 1'000'000;
    QCoro::Task<void> removeRequest(int64_t id);

    // Creates an account of the hosted service from an e-mail and a password. Refused, with a message
    // for the user, for an e-mail of no usable shape, one already taken (whatever its case) or a
    // weak password; only a salted slow hash of the password is stored.
    QCoro::Task<void> signUp(QString email, QString password);
    static constexpr int kMinPasswordLength = 8;
    // Why the e-mail or the password cannot make an account; none when they can.
    static std::optional<QString> emailRefusal(const QString& email);
    static std::optional<QString> passwordRefusal(const QString& email, const QString& password);

    // "user@host:port/database" of the configured server (never its password); none when the
    // installation settings name no usable server. The settings are read again on the worker thread.
    static QCoro::Task<std::optional<QString>> serverAddressAside();
    // Reaches the server once; fails as the other calls do.
    QCoro::Task<void> ping();
};
