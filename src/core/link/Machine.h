// SPDX-License-Identifier: GPL-3.0-or-later
// One connected sampler's line: the port, the link operations, the busy guard,
// the stop request and the receive buffer. The main window (or the CLI) owns
// one Machine; every editor window gets a reference to it.
//
// Everything runs on one thread. Long operations are sequential code that waits
// through the port; while it waits the front-end keeps running, and the busy
// guard keeps a second command from talking to the sampler meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/codec/S9utils.h"
#include "core/link/BaudRates.h"
#include "core/link/LineTiming.h"
#include "core/link/Protocol.h"
#include "core/link/SerialPort.h"

namespace s9 {

class Frontend;

// From this rate up, hardware flow control is always on.
constexpr int kHardwareFlowControlBaud = 50000;
// The line a receive logs when the user has asked to stop; a report that
// ends on a stop gives it as its reason.
inline constexpr std::string_view kReceiveStoppedLine = "receive aborted by user!";
// The catalog tables hold at most this many samples and programs each.
constexpr int kCatalogRows = 100;

// A name with its catalog index, as the list pane and the editors show them.
struct NamedIndex {
  std::string name;
  int index = 0;

  bool operator==(const NamedIndex&) const = default;
};

// The sampler's samples and programs as one catalog reply listed them, each
// list in the order of the reply and at most kCatalogRows long.
struct Catalog {
  std::vector<NamedIndex> samples;
  std::vector<NamedIndex> programs;
};

// What GetCatalog returns.
constexpr int kCatalogRead = 0;
// The request could not be sent.
constexpr int kCatalogNotSent = -2;
// No reply came.
constexpr int kCatalogTimeout = -3;
// The reply is not a catalog (also one that did not start as a message does).
constexpr int kCatalogGarbled = -4;
// A catalog whose length is no whole number of entries: cut short (a name
// byte 0xF7 ends it) or missing bytes (a MIDI line drops name bytes 0xF8 and
// above) or with bytes too many. Read as it is, it would list fewer or
// shifted entries.
constexpr int kCatalogBadLength = -5;
// A catalog request whose reply came but was no whole catalog is sent this
// many times in all.
constexpr int kCatalogRequests = 2;

// What Machine::receive returns.
constexpr int kReceived = 0;
// Failed, already logged (also when the user has asked to stop).
constexpr int kReceiveFailed = -1;
// The line stayed silent for TimeoutSeconds; nothing logged.
constexpr int kReceiveSilent = -2;

// What LoadSampParmsToTempArray and LoadOverallSettingsToTempArray return
// besides 0: the user stopped it (the receive has logged so), the request
// could not be sent, nothing usable came, a reply of the wrong length or with
// a bad checksum, or an exception, whose text TakeExceptionText gives.
constexpr int kRequestStopped = -1;
constexpr int kRequestNotSent = -2;
constexpr int kRequestNoReply = -3;
constexpr int kRequestWrongLength = -4;
constexpr int kRequestBadChecksum = -5;
constexpr int kRequestException = -6;

// The message box for a failed GetCatalog: a sentence for each code above,
// "Not able to get catalog, check power and cables... (code=<code>)" for any
// other, nothing for kCatalogRead.
std::string CatalogErrorText(int code);

// kCatalogRead when `reply` is a whole catalog: function 11, and exactly 7
// bytes of head, 12 per entry and 2 of tail (a checksum and EEX), the names
// being plain bytes, one per character; else kCatalogGarbled or
// kCatalogBadLength.
int CheckCatalogReply(std::span<const uint8_t> reply);
// Reads a whole catalog reply into `catalog`; false (`catalog` unchanged)
// when it is none (CheckCatalogReply). Logs "no Samples or programs in
// S950!" for an empty one and, with `print`, both lists.
bool ParseCatalog(std::span<const uint8_t> reply, bool print, Frontend& frontend, Catalog& catalog);

// What FindSampleInCatalog returns besides an index.
// No catalog could be had.
constexpr int kSampleSearchNoCatalog = -1;
// The sampler holds no samples.
constexpr int kSampleSearchNoSamples = -2;
// No sample of that name.
constexpr int kSampleSearchNotFound = -3;

class Machine {
 public:
  // The receive buffer holds the largest message: a program of 32 keygroups.
  static constexpr std::size_t TempArrayCapacity = 4565;

  Machine(SerialPort& port, Frontend& frontend);

  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  SerialPort& port() { return port_; }
  Frontend& frontend() { return frontend_; }

  // --- Line -----------------------------------------------------------------
  // What the last receive took (also a failed one's bytes so far).
  std::span<const uint8_t> Received() const { return {tempArray_.data(), tempArrayLength_}; }
  // Changes one byte of what the last receive took, within it: a received
  // program is kept under the number it was asked for, a byte outside its
  // checksum.
  void PatchReceived(std::size_t offset, uint8_t value) {
    if (offset < tempArrayLength_) {
      tempArray_[offset] = value;
    }
  }
  // The rate last given to ConfigurePort.
  int Baud() const { return baud_; }
  // The rate the next wait is timed for, when the port is set up elsewhere
  // (the window's stored settings, before the port is opened).
  void SetBaud(int baud) { baud_ = baud; }
  // The exclusive channel (0..15) of every Akai exclusive message that leaves:
  // several devices can share a MIDI line, and a sampler answers only the
  // messages of its own channel. 0 on RS-232. Replies are taken whatever
  // channel they carry.
  uint8_t ExclusiveChannel() const { return exclusiveChannel_; }
  void SetExclusiveChannel(uint8_t channel) { exclusiveChannel_ = channel; }
  // The line is a MIDI cable: it runs at 31,250 baud and no other rate, so a
  // baud rate in the overall settings is the sampler's RS-232 port's alone
  // and never moves this end of the line.
  bool MidiLine() const { return midiLine_; }
  void SetMidiLine(bool midi) { midiLine_ = midi; }

  // Seconds of silence a wait allows, derived from Baud at each wait.
  int TimeoutSeconds() const;

  // Hardware flow control below 50000 baud too, from the next ConfigurePort on.
  void SetForceHardwareFlowControl(bool force) { forceHardwareFlowControl_ = force; }
  bool ForceHardwareFlowControl() const { return forceHardwareFlowControl_; }

  // --- Busy guard ------------------------------------------------------------
  // Number of running commands that talk to the sampler (BusyScope): 0 or 1.
  int BusyCount() const { return busyCounter_; }
  // True when a command is running: shows "Communications busy. Try Again..."
  // and the caller must not start. Repairs a counter outside 0..1 first.
  bool IsBusy();

  // --- Link operations --------------------------------------------------------
  // Closes the port and sets it up for the rate. Returns 0, or -1 when the port
  // refused (nothing logged, Baud() unchanged).
  int ConfigurePort(int baud);
  // The port settings ConfigurePort chooses for a rate and the flow-control option.
  static PortSettings PortSettingsFor(int baud, bool forceHardwareFlowControl);
  // The 8-byte request F0 47 <channel> <function> 40 <index> 00 F7.
  bool SendRequest(uint8_t index, uint8_t functionCode, bool leadDelay);
  // The 6-byte dump request F0 7E 00 <index low> <index high> F7.
  bool SendDumpRequest(int index, bool leadDelay);
  // The 4-byte handshake F0 7E <code> F7; never waits the lead delay.
  bool SendHandshake(uint8_t code);
  // Queues the bytes after the transmit queue has drained, dropping whatever
  // the sampler sent that nobody read. True when all bytes were queued. An
  // Akai exclusive message leaves on ExclusiveChannel(), whatever channel it
  // was built or stored with.
  bool TransmitBlock(int length, const uint8_t* bytes, bool leadDelay);
  // Receives one message into the receive buffer (Received()): count 0 for an exclusive message
  // from BEX to EEX, or a positive count for a fixed-length block (which also ends at an EEX after
  // its first byte). 0 received; -1 failed, already logged (also when the user has asked to stop);
  // -2 the line stayed silent for TimeoutSeconds, nothing logged. A message that does not start
  // with BEX is dropped with whatever still arrives after it (DiscardUntilQuiet).
  //
  // A stop request stays set until the next command starts (BusyScope clears
  // it), so a request that comes between two waits is never lost.
  int receive(int count);
  // The last line the last failed receive logged, which says why it failed;
  // empty after a receive that succeeded or met only silence.
  const std::string& ReceiveFailure() const { return receiveFailure_; }
  // Waits until at most mostQueued bytes remain in the transmit queue. 0, or
  // -1 when the queue made no progress for `seconds` or the port failed.
  int WaitTxCom(int seconds, int mostQueued);
  void DelayMs(int ms);
  // Waits until every byte queued for the line has left the transmit queue:
  // the last step of every command, so that nothing is lost when the port is
  // closed or the program ends. 0; -1 when the line stopped taking bytes for
  // TimeoutSeconds (logged with how many never left).
  int DrainTransmit();
  // Drops whatever the sampler is still sending until the line has been quiet
  // for the time of one data packet (at most TimeoutSeconds in all), so that
  // the tail of an abandoned dump is not taken for the reply to the next
  // request.
  void DiscardUntilQuiet();
  int GetPortBaud() const { return port_.Baud(); }
  // The user asks to stop (Escape): sets the stop request and wakes a waiting
  // receive.
  void RequestAbort();
  // The user has asked the running command to stop.
  bool StopRequested() const { return userAbort_; }
  // The stop request as a flag that long work off the line (decoding a file)
  // looks at between its steps.
  const bool* StopFlag() const { return &userAbort_; }
  // Forgets a stop request: the window's runner does so when its commands are
  // done or before the first step of one whose steps take the guard themselves.
  void ForgetStopRequest() { userAbort_ = false; }

  // --- Catalog ------------------------------------------------------------------
  // kCatalogRead or one of the failures above (CatalogErrorText).
  // A reply that is no whole catalog is garbled or misplaced: what still
  // arrives after it is dropped, and the request is sent once more (logged);
  // `catalog` changes only when a whole catalog came.
  int GetCatalog(bool print, bool leadDelay, Catalog& catalog);
  // Reads the catalog afresh and gives the index of the sample of that name
  // (exact, case-sensitive), or kSampleSearchNoCatalog, kSampleSearchNoSamples
  // or kSampleSearchNotFound. `read`, when given, gets the catalog read.
  int FindSampleInCatalog(std::string_view name, Catalog* read = nullptr);
  // The index of the sample of that name, or the number of samples when there
  // is none (the index a new sample will get); -1 when no catalog could be had.
  int GetSampleIndex(std::string_view name, Catalog* read = nullptr);
  // The log line for a failed GetCatalog of a menu command: CatalogErrorText
  // as a log line (in lower case) for the failures named above; nothing for
  // other codes, nor for a receive the user stopped (it has said so itself).
  void LogCatalogError(int code);

  // --- Sample header ----------------------------------------------------------
  // Requests the header of a sample into the receive buffer and checks its
  // length and checksum. 0, or one of the kRequest codes above (-1 to -6).
  int LoadSampParmsToTempArray(int index);
  // The text of the exception behind the last kRequestException, once; empty
  // when there is none.
  std::string TakeExceptionText() { return std::exchange(exceptionText_, {}); }

  // --- Overall settings -------------------------------------------------------
  // Requests the overall settings message into the receive buffer and checks
  // its length and checksum. 0, or one of the kRequest codes above (-1 to -6).
  int LoadOverallSettingsToTempArray();

 private:
  friend class BusyScope;
  friend class StopRequestSetAside;

  // Remembers whether a counted block of `bytes` that took `tookMs` from its
  // first byte to its last came at the line's pace.
  void NoteBlockPace(std::size_t bytes, int64_t tookMs);
  // How many of the `wanted` bytes of a counted block cannot have crossed the
  // line yet, when `have` of them are in and its first byte came
  // `sinceFirstMs` ago.
  std::size_t BytesStillOnLine(std::size_t wanted, std::size_t have, int64_t sinceFirstMs) const;

  // Measures silence on the line on the port's clock.
  class TimeoutClock {
   public:
    explicit TimeoutClock(SerialPort& port) : port_(port) {}
    void Start() { last_ = port_.NowMs(); }
    void Reset() { last_ = port_.NowMs(); }
    bool Expired(int seconds) const { return Remaining(seconds) <= 0; }
    int64_t Remaining(int seconds) const { return last_ + seconds * 1000LL - port_.NowMs(); }

   private:
    SerialPort& port_;
    int64_t last_ = 0;
  };

  SerialPort& port_;
  Frontend& frontend_;
  std::array<uint8_t, TempArrayCapacity> tempArray_{};
  uint32_t tempArrayLength_ = 0;
  bool userAbort_ = false;
  int baud_ = kDefaultBaud;
  uint8_t exclusiveChannel_ = 0;
  bool midiLine_ = false;
  // Number of running commands that talk to the sampler.
  int busyCounter_ = 0;
  std::string exceptionText_;
  std::string receiveFailure_;
  bool forceHardwareFlowControl_ = false;
  // The last receive failed on a first byte that was not BEX: something
  // came, but no message.
  bool receivedNoise_ = false;
  // Counted blocks (sample packets) were last seen arriving at the line's
  // pace, a few bytes at a time, rather than whole.
  bool blocksTrickle_ = false;
};

// Raises the busy counter for the life of a command, and lowers it on every
// way out, also when an exception passes. A command starts afresh: a stop
// request left over from before it (Escape pressed while nothing ran) is
// cleared here, and from then on every wait of the command honours it.
class BusyScope {
 public:
  explicit BusyScope(Machine& machine) : machine_(machine) {
    ++machine_.busyCounter_;
    machine_.userAbort_ = false;
  }
  // The one way a command starts: nothing when another command is running
  // (IsBusy has shown "Communications busy. Try Again..."), else the scope of
  // the new command.
  //
  //   auto busy = BusyScope::TryEnter(machine);
  //   if (!busy) return;
  static std::optional<BusyScope> TryEnter(Machine& machine) {
    if (machine.IsBusy()) {
      return std::nullopt;
    }
    return std::optional<BusyScope>(std::in_place, machine);
  }
  ~BusyScope() { --machine_.busyCounter_; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  Machine& machine_;
};

// Sets a stop request aside while a stopped command asks the sampler what it
// left there (those requests must not be stopped too), and puts it back after,
// together with any that came meanwhile.
class StopRequestSetAside {
 public:
  explicit StopRequestSetAside(Machine& machine)
      : machine_(machine), stopped_(std::exchange(machine.userAbort_, false)) {}
  ~StopRequestSetAside() { machine_.userAbort_ = machine_.userAbort_ || stopped_; }
  StopRequestSetAside(const StopRequestSetAside&) = delete;
  StopRequestSetAside& operator=(const StopRequestSetAside&) = delete;

 private:
  Machine& machine_;
  bool stopped_;
};

}  // namespace s9
