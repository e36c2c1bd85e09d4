#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <cstdint>
#include <functional>

// One exchange with the service at a time in the process: every request that may change a document
// there (an invoice, an offline invoice, a credit note, a later submission, a cancellation) holds the
// send turn from before it is built until its outcome is stored. A document takes its number from
// the store's sequence and advances it when stored, so a second document built meanwhile would carry
// the same number; an answer stored while the database is swapped would land on another document.
// Turns are handed out in the order they were asked for.
//
// A restore, a clearing or an enrolment asks for a hold instead: it waits for the exchange under way
// (and those already waiting), saying what it waits for, then keeps every later exchange waiting
// until it releases it.
//
// Everything runs on the one event loop: a waiter is resumed from the loop, never inside the
// release of the turn before it.
class IssuingGuard {
  public:
    // A held turn, released when destroyed or by release(). Move-only; an empty turn holds nothing.
    class Turn {
      public:
        Turn() = default;
        Turn(Turn&& other) noexcept;
        Turn& operator=(Turn&& other) noexcept;
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        ~Turn();

        bool held() const { return _ticket != 0; }
        explicit operator bool() const { return held(); }
        void release();
        // What this turn's exchange is about, in words a waiting screen shows ("la factura 12").
        void describir(QString que);

      private:
        friend class IssuingGuard;
        explicit Turn(uint64_t ticket) : _ticket(ticket) {}
        uint64_t _ticket = 0;
    };

    // The turn for one exchange about `que` (see Turn::describir), once no other exchange holds it
    // and no hold is on.
    static QCoro::Task<Turn> issue(QString que = {});
    // The turn at once, or an empty turn when a document or a hold has it or others wait.
    static Turn tryIssue();
    // Holds issuing off, once the exchange under way and those already waiting are done. `para` says
    // what the hold is for ("restaurar una copia de seguridad"); when it has to wait, `esperando` is
    // told, before it waits, the text a screen shows (esperaPara).
    static QCoro::Task<Turn> holdOff(QString para = {}, std::function<void(QString)> esperando = {});
    // The hold at once, or an empty turn when a document is being issued or waits.
    static Turn tryHoldOff();

    // Whether a document holds the turn now.
    static bool isIssuing();
    // Whether a hold keeps issuing off now.
    static bool isHeldOff();
    // How many wait for a turn (documents and holds).
    static int waiting();
    // What the exchange holding the turn is about; "un documento" when it said nothing, empty when
    // no exchange holds it.
    static QString enCurso();
    // What a hold for `para` waits for now: "Para restaurar una copia de seguridad se espera a que
    // termine el envío de la factura 12."; empty when nothing holds the turn or waits.
    static QString esperaPara(const QString& para);
};
