// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt/EventLoopSleeper.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimerEvent>
#include <algorithm>
#include <climits>

namespace s9 {

EventLoopSleeper::EventLoopSleeper() : timers_(*this) {}

EventLoopSleeper::~EventLoopSleeper() = default;

void EventLoopSleeper::Sleep(int64_t ms, bool wakeable) {
  if (ms <= 0) {
    return;
  }
  Level level;
  level.wakeable = wakeable;
  level.outer = innermost_;
  // The lead delays are 25 ms and paced bytes are due within a millisecond or
  // two: a coarse timer would stretch both.
  level.timerId =
      timers_.startTimer(static_cast<int>(std::min<int64_t>(ms, INT_MAX)), Qt::PreciseTimer);
  if (level.timerId == 0) {
    return;  // no event loop to sleep on
  }
  innermost_ = &level;
  // Each round dispatches what has happened (device activity, window events,
  // timers) and returns; a round with nothing to do sleeps in the dispatcher.
  while (!level.ended) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  if (level.timerId != 0) {
    timers_.killTimer(level.timerId);
  }
  innermost_ = level.outer;
}

void EventLoopSleeper::Wake() {
  for (Level* level = innermost_; level != nullptr; level = level->outer) {
    if (level->wakeable) {
      level->ended = true;
      return;
    }
  }
}

void EventLoopSleeper::Timers::timerEvent(QTimerEvent* event) {
  for (Level* level = owner_.innermost_; level != nullptr; level = level->outer) {
    if (level->timerId == event->timerId()) {
      level->ended = true;
      // A single shot: the sleep is over whether or not it returns at once.
      killTimer(level->timerId);
      level->timerId = 0;
      return;
    }
  }
}

}  // namespace s9
