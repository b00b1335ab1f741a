// SPDX-License-Identifier: GPL-3.0-or-later
// Sleeping on the event loop: window events keep running, no CPU is spent,
// and the sleep ends at its limit or, when it may be woken, at Wake().
//
// Waits nest: a fixed delay inside a wakeable wait leaves the outer wait as the
// one Wake() ends, so activity during the delay is not lost.
//
// A transfer sleeps and wakes for every few bytes the line delivers, so a
// sleep costs no allocation and no extra system call: it runs the thread's
// event dispatcher directly until its own timer or Wake() ends it, instead of
// starting a QEventLoop with a QTimer that quit() then has to interrupt.
#pragma once

#include <QObject>
#include <cstdint>

namespace s9 {

class EventLoopSleeper {
 public:
  EventLoopSleeper();
  ~EventLoopSleeper();
  EventLoopSleeper(const EventLoopSleeper&) = delete;
  EventLoopSleeper& operator=(const EventLoopSleeper&) = delete;

  void Sleep(int64_t ms, bool wakeable);
  // Ends the innermost running wakeable sleep, if there is one.
  void Wake();

 private:
  // One running sleep; they chain from the innermost outwards.
  struct Level {
    bool wakeable = false;
    bool ended = false;
    int timerId = 0;
    Level* outer = nullptr;
  };

  // Receives the sleeps' timers.
  class Timers : public QObject {
   public:
    explicit Timers(EventLoopSleeper& owner) : owner_(owner) {}

   protected:
    void timerEvent(QTimerEvent* event) override;

   private:
    EventLoopSleeper& owner_;
  };

  Level* innermost_ = nullptr;
  Timers timers_;
};

}  // namespace s9
