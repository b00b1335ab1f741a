// SPDX-License-Identifier: GPL-3.0-or-later
// Ctrl+C, SIGTERM, SIGHUP and a closed output pipe stop the running command
// the way Escape does in the window: the command ends through its own way out
// (the sampler is told the dump is over, temporary files go, a file the user
// had stays as it was) instead of the process dying with the sampler waiting
// for bytes that never come and half a file on the disk.
//
// The handler only records the signal and writes a byte to a pipe. The waits
// of the serial port run a local event loop, so a notifier on that pipe turns
// the signal into a stop request while a command waits; the CLI's front-end
// looks at the record too, between waits and on the virtual line, which has
// no event loop.
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace s9::cli {

// Installs the handlers for SIGINT, SIGTERM and SIGHUP (each unless the caller
// had it ignored, as nohup does) and ignores SIGPIPE, so that a write to a
// closed pipe fails with EPIPE instead of ending the process.
// The handlers stay for the whole run: a second Ctrl+C (or a SIGTERM or
// SIGHUP after the first stop) while the stop is being carried out is taken
// as the same request, and the clean-up it interrupts (telling the sampler,
// removing the temporary file) still finishes. Every wait of that clean-up
// has its limit, so a stop never takes longer than the line's timeout.
void InstallStopSignals();

// The signal that asked the CLI to stop, or 0: SIGPIPE stands for a closed
// standard output.
int StopSignal();

// Records a stop found outside a handler (SIGPIPE for a failed write to
// standard output). The first stop recorded is the one that counts.
void RecordStop(int signal);

// Exit status of a process stopped by a signal, as the shell reports one.
constexpr int ExitStatusForSignal(int signal) {
  return 128 + signal;
}

// Calls `onStop` from the event loop when a signal arrives: during every wait
// of the serial port, and at the first wait when the signal came before.
class StopNotifier {
 public:
  explicit StopNotifier(std::function<void()> onStop);
  ~StopNotifier();
  StopNotifier(const StopNotifier&) = delete;
  StopNotifier& operator=(const StopNotifier&) = delete;

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace s9::cli
