// Sleeping on a local event loop: window events keep running, no CPU is spent,
// and the sleep ends at its limit or, when it may be woken, at Wake().
//
// Waits nest: a fixed delay inside a wakeable wait leaves the outer wait as the
// one Wake() ends, so activity during the delay is not lost.
#pragma once

#include <cstdint>

class QEventLoop;

namespace s9 {

class EventLoopSleeper {
 public:
  void Sleep(int64_t ms, bool wakeable);
  // Ends the running wakeable sleep, if there is one.
  void Wake();

 private:
  QEventLoop* wakeable_ = nullptr;
};

}  // namespace s9
