#include "qt/EventLoopSleeper.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <climits>

namespace s9 {

void EventLoopSleeper::Sleep(int64_t ms, bool wakeable) {
  if (ms <= 0) {
    return;
  }
  QEventLoop loop;
  QTimer limit;
  limit.setSingleShot(true);
  // The lead delays are 25 ms and paced bytes are due within a millisecond or
  // two: a coarse timer would stretch both.
  limit.setTimerType(Qt::PreciseTimer);
  QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
  limit.start(static_cast<int>(std::min<int64_t>(ms, INT_MAX)));
  QEventLoop* const outer = wakeable_;
  if (wakeable) {
    wakeable_ = &loop;
  }
  loop.exec();
  wakeable_ = outer;
}

void EventLoopSleeper::Wake() {
  if (wakeable_ != nullptr) {
    wakeable_->quit();
  }
}

}  // namespace s9
