#pragma once

#include <qcoro/qcorotask.h>
#include <cstdint>

// One document at a time in the process. A document (invoice, offline invoice, credit note) takes its
// number from the store's sequence and advances it when stored, so a second document built meanwhile
// would carry the same number. Whoever issues one first awaits a turn; a document started while
// another is being issued waits, then takes the next number. Turns are handed out in the order they
// were asked for.
//
// A restore or clearing of the database asks for a hold instead: it waits for the document being
// issued (and those already waiting), then keeps every later document waiting until it releases it.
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

      private:
        friend class IssuingGuard;
        explicit Turn(uint64_t ticket) : _ticket(ticket) {}
        uint64_t _ticket = 0;
    };

    // The turn to issue one document, once no other document is being issued and no hold is on.
    static QCoro::Task<Turn> issue();
    // The turn at once, or an empty turn when a document or a hold has it or others wait.
    static Turn tryIssue();
    // Holds issuing off, once the document being issued and those already waiting are done.
    static QCoro::Task<Turn> holdOff();
    // The hold at once, or an empty turn when a document is being issued or waits.
    static Turn tryHoldOff();

    // Whether a document holds the turn now.
    static bool isIssuing();
    // Whether a hold keeps issuing off now.
    static bool isHeldOff();
    // How many wait for a turn (documents and holds).
    static int waiting();
};
