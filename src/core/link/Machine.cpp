// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/link/Machine.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/link/Frontend.h"

namespace s9 {

namespace {

// The transmit queue may hold this many bytes when a receive starts: the tail
// of a request may still be on its way while the sampler starts to answer.
constexpr int kMostQueuedBeforeReceive = 3;
// A counted block shorter than this on the line tells nothing of its pace.
constexpr int64_t kShortestTimedBlockMs = 4;

std::string HexByte(uint8_t b) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", b);
  return text;
}

}  // namespace

Machine::Machine(SerialPort& port, Frontend& frontend) : port_(port), frontend_(frontend) {}

int Machine::TimeoutSeconds() const {
  return LinkTimeoutSeconds(baud_);
}

bool Machine::IsBusy() {
  if (busyCounter_ < 0 || busyCounter_ > 1) {
    frontend_.LogLine("repairing busy-counter - please report this to the s9link developers (" +
                      std::to_string(busyCounter_) + ")");
    busyCounter_ = busyCounter_ < 0 ? 0 : 1;
  }
  if (busyCounter_ == 1) {
    frontend_.ShowMessage("Communications busy. Try Again...");
    return true;
  }
  return false;
}

PortSettings Machine::PortSettingsFor(int baud, bool forceHardwareFlowControl) {
  PortSettings settings;
  settings.baud = baud;
  // Fast rates need the sampler to be able to hold the computer back; with
  // RTS/CTS the RTS line belongs to the flow control and is left off.
  settings.hardwareFlowControl = baud >= kHardwareFlowControlBaud || forceHardwareFlowControl;
  settings.rts = !settings.hardwareFlowControl;
  return settings;
}

int Machine::ConfigurePort(int baud) {
  if (baud <= 0) {
    return -1;
  }
  try {
    port_.Close();
    if (!port_.Configure(PortSettingsFor(baud, forceHardwareFlowControl_))) {
      return -1;
    }
  } catch (const PortError&) {
    return -1;
  }
  baud_ = baud;
  frontend_.BaudChanged(baud);
  return 0;
}

bool Machine::SendRequest(uint8_t index, uint8_t functionCode, bool leadDelay) {
  uint8_t request[kRequestLength];
  PutExclusiveHeader(functionCode, request);
  request[5] = index;
  request[6] = 0x00;
  request[7] = EEX;
  return TransmitBlock(static_cast<int>(kRequestLength), request, leadDelay);
}

bool Machine::SendDumpRequest(int index, bool leadDelay) {
  const uint8_t request[kDumpRequestLength] = {BEX,
                                               kNonRealTime,
                                               0x00,
                                               static_cast<uint8_t>(index & 0xFF),
                                               static_cast<uint8_t>((index >> 8) & 0xFF),
                                               EEX};
  return TransmitBlock(static_cast<int>(kDumpRequestLength), request, leadDelay);
}

bool Machine::SendHandshake(uint8_t code) {
  const uint8_t handshake[kHandshakeLength] = {BEX, kNonRealTime, code, EEX};
  return TransmitBlock(static_cast<int>(kHandshakeLength), handshake, false);
}

bool Machine::TransmitBlock(int length, const uint8_t* bytes, bool leadDelay) {
  if (leadDelay) {
    DelayMs(kLeadDelayMs);
  }
  // Opening may ask the user for the port; a refusal passes up to the command.
  port_.Open();
  const int seconds = TimeoutSeconds();
  if (WaitTxCom(seconds, 0) != 0) {
    frontend_.LogLine("unable to verify empty transmit buffer...");
    return false;
  }
  // Whatever the sampler sent that nobody read belongs to an earlier exchange.
  if (port_.InQueueUsed() > 0) {
    port_.FlushIn();
  }
  const std::size_t total = length > 0 ? static_cast<std::size_t>(length) : 0;
  // Messages are built with channel 0 and .prg files keep the channel the
  // sampler answered with; on the line each carries the connection's channel.
  // The checksum starts after the channel byte, so it stays valid.
  std::vector<uint8_t> onChannel;
  const uint8_t channel = std::min<uint8_t>(exclusiveChannel_, kExclusiveChannels - 1);
  if (total > kExclusiveChannelOffset && bytes[0] == BEX && bytes[1] == kAkaiId &&
      bytes[kExclusiveChannelOffset] != channel) {
    onChannel.assign(bytes, bytes + total);
    onChannel[kExclusiveChannelOffset] = channel;
    bytes = onChannel.data();
  }
  if (total <= port_.OutQueueFree()) {
    port_.Put(bytes, total);
    port_.Pump();
    return true;
  }
  // A block larger than the queue goes in as room appears; the limit is on
  // silence, so a slow line that keeps taking bytes never times out.
  TimeoutClock clock(port_);
  clock.Start();
  std::size_t sent = 0;
  while (sent < total) {
    const std::size_t room = port_.OutQueueFree();
    if (room == 0) {
      if (clock.Expired(seconds)) {
        frontend_.LogLine("rs232 transmit timeout!");
        return false;
      }
      port_.WaitForActivity(clock.Remaining(seconds));
      continue;
    }
    const std::size_t n = std::min(room, total - sent);
    port_.Put(bytes + sent, n);
    port_.Pump();
    sent += n;
    clock.Reset();
  }
  return true;
}

int Machine::WaitTxCom(int seconds, int mostQueued) {
  const std::size_t most = mostQueued > 0 ? static_cast<std::size_t>(mostQueued) : 0;
  try {
    std::size_t used = port_.OutQueueUsed();
    if (used <= most) {
      return 0;
    }
    TimeoutClock clock(port_);
    clock.Start();
    for (;;) {
      port_.WaitForActivity(clock.Remaining(seconds));
      const std::size_t now = port_.OutQueueUsed();
      if (now <= most) {
        return 0;
      }
      // Bytes leaving the queue are progress: a long block at a slow rate
      // takes as long as it takes, only a stuck line times out.
      if (now < used) {
        used = now;
        clock.Reset();
      }
      if (clock.Expired(seconds)) {
        frontend_.LogLine("rs232 transmit timeout (previous bytes in Tx buffer!)");
        return -1;
      }
    }
  } catch (const PortError& e) {
    // The port itself failed (the adapter went away): the bytes will never
    // leave, so this is no empty queue.
    frontend_.LogLine("unexpected error in WaitTxCom()!");
    frontend_.LogLine(e.what());
    return -1;
  }
}

int Machine::receive(int count) {
  tempArrayLength_ = 0;
  receivedNoise_ = false;
  receiveFailure_.clear();
  // A failure is logged, and its last line kept: the caller's report says
  // the same.
  const auto failed = [this](std::string_view line) {
    frontend_.LogLine(line);
    receiveFailure_.assign(line);
    return kReceiveFailed;
  };
  const int seconds = TimeoutSeconds();
  port_.Open();
  if (WaitTxCom(seconds, kMostQueuedBeforeReceive) != 0) {
    return failed("unable to verify empty transmit buffer (receive())...");
  }
  const std::size_t wanted = count > 0 ? static_cast<std::size_t>(count) : 0;
  int64_t firstByteMs = 0;
  // Bytes the port said it holds and that are not taken yet. The queue is
  // asked again, and the silence clock restarted, only once they are: a
  // clock reading for every byte would cost more than the rest of the work
  // on a packet.
  std::size_t atHand = 0;
  TimeoutClock clock(port_);
  clock.Start();
  for (;;) {
    if (userAbort_) {
      failed(kReceiveStoppedLine);
      // The reply (or the rest of it) may still be on its way.
      DiscardUntilQuiet();
      return kReceiveFailed;
    }
    if (atHand == 0) {
      atHand = port_.InQueueUsed();
      if (atHand > 0) {
        clock.Reset();
      }
    }
    if (atHand == 0) {
      if (clock.Expired(seconds)) {
        return kReceiveSilent;
      }
      // A counted block cannot be whole before it has crossed the line at its
      // rate: on a line where blocks have been seen to trickle in, the port
      // need not wake for every piece of it once its first byte is in. (A
      // pseudo-terminal delivers a block whole, whatever its rate.) Its start
      // is watched: when the sampler begins to answer is its own business,
      // and a sleep reckoned from the request would end with the block's
      // last bytes still to come, whose wait would then be reckoned from
      // the wake, after they had set out.
      const std::size_t onLine =
          blocksTrickle_ && wanted > 0 && tempArrayLength_ > 0
              ? BytesStillOnLine(wanted, tempArrayLength_, port_.NowMs() - firstByteMs)
              : 0;
      if (onLine > 0) {
        port_.WaitForBytes(onLine, clock.Remaining(seconds));
      } else {
        port_.WaitForActivity(clock.Remaining(seconds));
      }
      continue;
    }
    if (tempArrayLength_ == TempArrayCapacity) {
      // The byte stays in the receive queue.
      return failed("receive buffer overrun!");
    }
    uint8_t byte = 0;
    if (!port_.TakeByte(byte)) {
      atHand = 0;
      continue;
    }
    --atHand;
    if (tempArrayLength_ == 0) {
      if (wanted == 0 && byte != BEX) {
        frontend_.LogLine("expected BEX but got: 0x" + HexByte(byte));
        failed("machine seems to be sending to us as a master... cycle its power and try again!");
        // Noise (a reply at another rate) or a stream of its own: the rest of
        // it must not be taken for the answer to the next request.
        receivedNoise_ = true;
        DiscardUntilQuiet();
        return kReceiveFailed;
      }
      // The first byte never ends a message, whatever its value: a counted
      // block may start with anything.
      tempArray_[0] = byte;
      tempArrayLength_ = 1;
      firstByteMs = port_.NowMs();
    } else {
      tempArray_[tempArrayLength_++] = byte;
      if (byte == EEX) {
        return kReceived;
      }
    }
    if (wanted > 0 && tempArrayLength_ >= wanted) {
      NoteBlockPace(wanted, port_.NowMs() - firstByteMs);
      return kReceived;
    }
  }
}

void Machine::NoteBlockPace(std::size_t bytes, int64_t tookMs) {
  const int64_t lineMs = LineTimeMs(static_cast<int64_t>(bytes), baud_);
  // Short blocks cross any line too fast to tell.
  if (lineMs >= kShortestTimedBlockMs) {
    blocksTrickle_ = 2 * tookMs >= lineMs;
  }
}

std::size_t Machine::BytesStillOnLine(std::size_t wanted, std::size_t have,
                                      int64_t sinceFirstMs) const {
  // The clock counts whole milliseconds: one more is allowed for, so that
  // the estimate errs towards bytes that have already come.
  const int64_t elapsedMs = std::max<int64_t>(0, sinceFirstMs) + 1;
  const auto crossed = 1 + static_cast<std::size_t>(BytesInMs(elapsedMs, baud_));
  const std::size_t in = std::max(have, crossed);
  return in >= wanted ? 0 : wanted - in;
}

void Machine::DelayMs(int ms) {
  port_.Delay(ms);
}

int Machine::DrainTransmit() {
  try {
    if (!port_.IsOpen() || WaitTxCom(TimeoutSeconds(), 0) == 0) {
      return 0;
    }
    frontend_.LogLine(std::to_string(port_.OutQueueUsed()) +
                      " bytes were never sent: the line stopped taking them.");
  } catch (const PortError& e) {
    frontend_.LogLine(e.what());
  }
  return -1;
}

void Machine::DiscardUntilQuiet() {
  // A packet in flight takes this long at the current rate, plus a pause for
  // the sampler to notice the end of the dump.
  const int64_t quietMs = LineTimeMs(kDataPacketLength, baud_) + kLeadDelayMs;
  const int64_t deadline = port_.NowMs() + TimeoutSeconds() * 1000LL;
  int64_t lastByte = port_.NowMs();
  // After a stopped transfer the drain is part of the clean-up and goes on;
  // otherwise (noise after a garbled reply) a stop ends it: a line that never
  // falls quiet must not hold the user for the whole timeout.
  const bool stoppedAlready = userAbort_;
  for (;;) {
    if (userAbort_ && !stoppedAlready) {
      return;
    }
    if (port_.InQueueUsed() > 0) {
      port_.FlushIn();
      lastByte = port_.NowMs();
    }
    const int64_t now = port_.NowMs();
    const int64_t quietLeft = lastByte + quietMs - now;
    if (quietLeft <= 0 || now >= deadline) {
      return;
    }
    port_.WaitForActivity(std::min(quietLeft, deadline - now));
  }
}

void Machine::RequestAbort() {
  userAbort_ = true;
  port_.Interrupt();
}

}  // namespace s9
