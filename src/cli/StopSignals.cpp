// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/StopSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

namespace s9::cli {

namespace {

volatile std::sig_atomic_t gStopSignal = 0;
// The self-pipe: the handler writes to [1], the notifier watches [0].
int gWakePipe[2] = {-1, -1};

void OnStopSignal(int signal) {
  const int savedErrno = errno;
  if (gStopSignal == 0) {
    gStopSignal = signal;
  }
  if (gWakePipe[1] >= 0) {
    const char byte = 1;
    // A full pipe already holds a wake-up; nothing is lost when this fails.
    [[maybe_unused]] const ssize_t written = ::write(gWakePipe[1], &byte, 1);
  }
  errno = savedErrno;
}

// Empties the pipe, so the notifier does not fire again for the same signals.
void DrainWakePipe() {
  char bytes[64];
  while (::read(gWakePipe[0], bytes, sizeof bytes) > 0) {
  }
}

}  // namespace

void InstallStopSignals() {
  if (gWakePipe[0] < 0 && ::pipe2(gWakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    gWakePipe[0] = gWakePipe[1] = -1;
  }
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESETHAND: were a second Ctrl+C to end the process at once, it
  // would cut the clean-up of the first short and leave the temporary file
  // behind (and the sampler in its dump). Every further signal is only noted.
  action.sa_flags = SA_RESTART;
  // While one signal is handled, the others wait rather than nest.
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaddset(&action.sa_mask, SIGHUP);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal the caller chose to ignore stays ignored: `nohup` leaves a
    // transfer running when the terminal closes, and a script's background
    // job is not meant to hear the terminal's Ctrl+C.
    struct sigaction inherited {};
    if (::sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) {
      continue;
    }
    ::sigaction(signal, &action, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

int StopSignal() {
  return gStopSignal;
}

void RecordStop(int signal) {
  if (gStopSignal == 0) {
    gStopSignal = signal;
  }
}

StopNotifier::StopNotifier(std::function<void()> onStop) {
  if (gWakePipe[0] < 0) {
    return;
  }
  notifier_ = std::make_unique<QSocketNotifier>(gWakePipe[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                   [onStop = std::move(onStop)] {
                     DrainWakePipe();
                     onStop();
                   });
}

StopNotifier::~StopNotifier() = default;

}  // namespace s9::cli
