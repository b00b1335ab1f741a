// SPDX-License-Identifier: GPL-3.0-or-later
// What a serial line does when its two ends run at different baud rates.
//
// The sampler's RS-232 port runs at the rate of its overall settings (set on
// its front panel, MIDI menu 5, or by a function 8 message from the computer);
// the computer's port runs at whatever rate it was configured for. Only when
// the two agree do bytes arrive as they were sent. Otherwise the receiver
// samples the sender's bits at its own pace: most bytes come out changed, some
// are lost to framing errors and a few split into two. A request sent at the
// wrong rate is no request any more, so the sampler does not answer it and the
// computer sees a timeout, as with a real sampler set to another rate.
//
// Both lines to the virtual S950 (SimulatedPort in the process, and s9link-sim
// on a pseudo-terminal) pass every byte through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace s9 {

class VirtualSampler;

// What a receiver at `receiverBaud` reads of `bytes` sent at `senderBaud`
// (8 data bits, no parity, 1 stop bit), appended to `out`. At equal rates the
// bytes themselves. Otherwise each byte is read as a real receiver reads it:
// a falling edge starts a frame, each bit is sampled in the middle of the
// receiver's bit time, and a frame whose stop bit reads low is dropped.
// Each byte is taken as if the line were idle before and after it, so the
// result does not depend on how the bytes are grouped.
void ReadAtRate(std::span<const uint8_t> bytes, int senderBaud, int receiverBaud,
                std::vector<uint8_t>& out);
std::vector<uint8_t> ReadAtRate(std::span<const uint8_t> bytes, int senderBaud, int receiverBaud);

// Bytes the computer sent at `computerBaud` reach the sampler as it reads
// them at its own rate. A function 8 message among them may change that rate:
// the bytes after it are read at the new one.
void SendToSampler(VirtualSampler& sampler, std::span<const uint8_t> bytes, int computerBaud);

// Takes up to `max` bytes of the sampler's output, sent at its rate, and
// returns what the computer at `computerBaud` reads of them (at a mismatched
// rate that may be more or fewer bytes than were taken).
std::vector<uint8_t> TakeFromSampler(VirtualSampler& sampler, std::size_t max, int computerBaud);

}  // namespace s9
