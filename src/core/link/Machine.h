// SPDX-License-Identifier: GPL-3.0-or-later
// One connected sampler: the link state, the link operations, the busy guard,
// the user's options and the catalog. The main window (or the CLI) owns one
// Machine; every editor window gets a reference to it.
//
// Everything runs on one thread. Long operations are sequential code that waits
// through the port; while it waits the front-end keeps running, and the busy
// guard keeps a second command from talking to the sampler meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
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
// The catalog tables hold at most this many samples and programs each.
constexpr int kCatalogRows = 100;

// One row of a catalog table.
struct CatalogEntry {
  NameArea name{};
  int index = 0;
};

// A name with its catalog index, as the list pane and the editors show them.
struct NamedIndex {
  std::string name;
  int index = 0;

  bool operator==(const NamedIndex&) const = default;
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

// The message box for a failed GetCatalog: a sentence for each code above,
// "Not able to get catalog, check power and cables... (code=<code>)" for any
// other, nothing for kCatalogRead.
std::string CatalogErrorText(int code);

class Machine {
 public:
  // The receive buffer holds the largest message: a program of 32 keygroups.
  static constexpr std::size_t TempArrayCapacity = 4565;

  Machine(SerialPort& port, Frontend& frontend);

  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  SerialPort& port() { return port_; }
  Frontend& frontend() { return frontend_; }

  // --- Link state -------------------------------------------------------------
  std::array<uint8_t, TempArrayCapacity> TempArray{};
  uint32_t TempArrayLength = 0;
  bool UserAbort = false;
  int Baud = kDefaultBaud;  // the rate last given to ConfigurePort
  int DumpHeaderLength = static_cast<int>(kDumpHeaderLength);
  int DataPacketLength = static_cast<int>(kDataPacketLength);
  int HandshakeLength = static_cast<int>(kHandshakeLength);
  // The exclusive channel (0..15) of every Akai exclusive message that leaves:
  // several devices can share a MIDI line, and a sampler answers only the
  // messages of its own channel. 0 on RS-232. Replies are taken whatever
  // channel they carry.
  uint8_t ExclusiveChannel = 0;
  // The line is a MIDI cable: it runs at 31,250 baud and no other rate, so a
  // baud rate in the overall settings is the sampler's RS-232 port's alone
  // and never moves this end of the line.
  bool MidiLine = false;

  // Seconds of silence a wait allows, derived from Baud at each wait.
  int TimeoutSeconds() const;

  // Hardware flow control below 50000 baud too, from the next ConfigurePort on.
  void SetForceHardwareFlowControl(bool force) { forceHardwareFlowControl_ = force; }
  bool ForceHardwareFlowControl() const { return forceHardwareFlowControl_; }

  // --- Busy guard ------------------------------------------------------------
  // Number of running commands that talk to the sampler: 0 or 1.
  int BusyCounter = 0;
  // True when a command is running: shows "Communications busy. Try Again..."
  // and the caller must not start. Repairs a counter outside 0..1 first.
  bool IsBusy();

  // --- Buffers shared by the sample transfers ---------------------------------
  std::array<uint8_t, kSampleHeaderLength> SampleHeaderBuffer{};
  std::array<uint8_t, kDumpHeaderLength> DumpHeaderBuffer{};

  // --- Link operations --------------------------------------------------------
  // Closes the port and sets it up for the rate. Returns 0, or -1 when the port
  // refused (nothing logged, Baud unchanged).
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
  // Akai exclusive message leaves on ExclusiveChannel, whatever channel it
  // was built or stored with.
  bool TransmitBlock(int length, const uint8_t* bytes, bool leadDelay);
  // Receives one message into TempArray: count 0 for an exclusive message from
  // BEX to EEX, or a positive count for a fixed-length block (which also ends
  // at an EEX after its first byte). 0 received; -1 failed, already logged
  // (also when the user has asked to stop); -2 the line stayed silent for
  // TimeoutSeconds, nothing logged. A message that does not start with BEX
  // is dropped with whatever still arrives after it (DiscardUntilQuiet).
  //
  // A stop request stays set until the next command starts (BusyScope clears
  // it), so a request that comes between two waits is never lost.
  int receive(int count);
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
  uint8_t* GetTempArray() { return TempArray.data(); }
  int GetPortBaud() const { return port_.Baud(); }
  // The user asks to stop (Escape): sets UserAbort and wakes a waiting receive.
  void RequestAbort();
  // The user has asked the running command to stop.
  bool StopRequested() const { return UserAbort; }

  // --- Catalog ------------------------------------------------------------------
  std::array<CatalogEntry, kCatalogRows> SampleTable{};
  std::array<CatalogEntry, kCatalogRows> ProgramTable{};
  int SampleCount = 0;
  int ProgramCount = 0;

  // kCatalogRead or one of the failures above (CatalogErrorText).
  // A reply that is no whole catalog is garbled or misplaced: what still
  // arrives after it is dropped, and the request is sent once more (logged);
  // the tables change only when a whole catalog came.
  int GetCatalog(bool print, bool leadDelay);
  // kCatalogRead when TempArray holds a whole catalog: function 11, and
  // exactly 7 bytes of head, 12 per entry and 2 of tail (a checksum and EEX),
  // the names being plain bytes, one per character; else kCatalogGarbled or
  // kCatalogBadLength.
  int CheckCatalogReply() const;
  // Parses TempArray into the tables; false (tables unchanged) when it holds
  // no whole catalog (CheckCatalogReply).
  bool ParseCatalog(bool print);
  // The index of the sample of that name (exact, case-sensitive); -1 no
  // catalog could be had; -2 no samples; -3 no sample of that name.
  int FindSampleInCatalog(std::string_view name);
  // The index of the sample of that name, or the number of samples when there
  // is none (the index a new sample will get); -1 when no catalog could be had.
  int GetSampleIndex(std::string_view name);
  std::vector<NamedIndex> GetSampleNameList() const;
  std::vector<NamedIndex> GetProgramNameList() const;
  // The log line for a failed GetCatalog of a menu command: CatalogErrorText
  // as a log line (in lower case) for the failures named above; nothing for
  // other codes, nor for a receive the user stopped (it has said so itself).
  void LogCatalogError(int code);

  // --- Sample header ----------------------------------------------------------
  // Requests the header of a sample into TempArray and checks its length and
  // checksum. 0; -1 the user stopped it (the receive has logged so); -2 not
  // sent; -3 nothing usable received; -4 wrong length; -5 bad checksum; -6 an
  // exception, whose text TakeExceptionText gives.
  int LoadSampParmsToTempArray(int index);
  // The text of the exception behind the last -6, once; empty when there is none.
  std::string TakeExceptionText() { return std::exchange(exceptionText_, {}); }

  // --- Overall settings -------------------------------------------------------
  // Requests the overall settings message into TempArray and checks its length
  // and checksum. 0; -1 the user stopped it (the receive has logged so); -2 not
  // sent; -3 nothing usable received; -4 wrong length; -5 bad checksum; -6 an
  // exception, whose text TakeExceptionText gives.
  int LoadOverallSettingsToTempArray();

 private:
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
  std::string exceptionText_;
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
    ++machine_.BusyCounter;
    machine_.UserAbort = false;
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
  ~BusyScope() { --machine_.BusyCounter; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  Machine& machine_;
};

}  // namespace s9
