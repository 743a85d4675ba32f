#pragma once
// KMessageEventHandler: the reply waiter and dispatcher of one message connection.
//
// Every message received on the connection acts on the reactor (KMessageReactor: the
// owner that received messages are applied to) as it arrives, whatever it is. A wait
// for the reply to a message already sent is matched by the reply-to number of what
// arrives, so replies and unrelated messages may come in any order.
//
// Waits nest: a reaction may start another wait or pass on the same handler. Each wait
// keeps one entry of its own in the awaited list; a reply received by any pass marks
// the entry of whichever wait awaits it, and the outer wait ends at its next check.
// Each wait removes its own entry on every exit (reply, time-out, failure), so no stale
// entry is left for a later reply with a wrapped number to mark.
//
// Time is measured on the monotonic clock: a step of the wall clock neither ends a wait
// early nor stretches it.
//
// Failures follow the object library's convention: *appends X* adds X behind the
// cause on the calling thread's chain, *reports X as a new chain* restarts the chain
// with X; either way X is answered. A failed receive or reaction leaves the connection
// as it is: the caller decides what follows.
//
// Not thread-safe: the owner's thread runs everything. Neither the connection nor the
// reactor is owned.
#include <cstdint>
#include <vector>

#include "CorvexLib/Net/KNetObjectWait.h"

class KMessage;
class KNetObject;

// What received messages act on. React lets the message act on the owner through the
// message's own double dispatch (`return message->ReactToEvent(this);`) and answers
// that, adding nothing of its own to the chain: the wait appends its code directly
// behind the message's. The handler deletes the message afterwards.
class KMessageReactor {
 public:
  virtual int React(KMessage* message) = 0;

 protected:
  ~KMessageReactor() = default;
};

class KMessageEventHandler {
 public:
  static constexpr int32_t kClassNumber = 170;
  static constexpr int32_t kErrorReactToAllPendingEvents = 17000;
  static constexpr int32_t kErrorWaitForReply = 17001;
  static constexpr int32_t kErrorTimeout = 17003;
  static constexpr int32_t kErrorReactToPendingEvent = 17004;
  // No text: only tells ReactToAllPendingEvents that nothing was waiting.
  static constexpr int32_t kNothingPending = 17005;

  KMessageEventHandler(KMessageReactor* reactor, KNetObject* connection);
  ~KMessageEventHandler();
  KMessageEventHandler(const KMessageEventHandler&) = delete;
  KMessageEventHandler& operator=(const KMessageEventHandler&) = delete;

  // Dispatches everything that arrives until the reply to `messageNumber` has been
  // dispatched (0); while nothing is there it sleeps until the connection can be read
  // or the time left runs out (KNetObjectWait). A receive or a reaction that fails:
  // 17001 appended. No reply within timeoutMs: 17003 as a new chain (a reply that comes
  // later acts on the reactor in a later pass like any other message).
  int WaitForReply(uint16_t messageNumber, uint32_t timeoutMs);
  // Dispatches one waiting message: 0; none waiting: 17005, nothing recorded; a receive
  // or reaction that fails: 17004 appended.
  int ReactToPendingEvent();
  // Dispatches every waiting message: 0. A failure: 17000 appended; messages behind
  // the failing one stay for the next call.
  int ReactToAllPendingEvents();

  // Waits in progress (entries in the awaited list).
  std::size_t GetAwaitedCount() const { return m_awaited.size(); }

 private:
  struct Awaited {
    uint16_t messageNumber;
    bool replied;
  };

  // Receives one message and lets it act: 0 with *dispatched telling whether there
  // was one; else the failing step's code, the chain as that step left it.
  int DispatchOne(bool* dispatched);
  // The newest entry awaiting `number`, or none.
  Awaited* FindNewest(uint16_t number);
  // Removes the newest entry of this number, which belongs to the innermost wait for it.
  void RemoveNewest(uint16_t number);

  std::vector<Awaited> m_awaited;
  KMessageReactor* m_reactor;
  KNetObject* m_connection;
  KNetObjectWait m_idleWait;
};
