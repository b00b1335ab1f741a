// Sending a .wav or .aki file to the sampler as a sample: the file is
// imported, the catalog gives the sample number, then function 5, the dump
// header and one 122-byte packet per handshake go out, a lone EEX closes the
// dump, and with renaming on, a fresh catalog finds the new sample (listed by
// its number as "%02d") and a full sample header gives it its name and
// parameters. Function 6 ends the exchange on every way out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "core/link/Protocol.h"
#include "core/sample/SampParms.h"

namespace s9 {

class Machine;

// A packet that is not acknowledged goes out this many times at most.
constexpr int kPacketTransmissions = 3;

// True only when the whole sample arrived (and, with renaming on, was named).
// A packet that was not delivered, a stop request, a refused file or a line
// that went quiet all give false, with `failure` (when given) saying in a few
// words what happened, e.g. "only 120 of 1000 sample words arrived". A dump
// that has begun is closed with EEX on every way out, and function 6 ends the
// exchange; a sample that did not arrive whole is never renamed.
bool PutSample(Machine& machine, const std::filesystem::path& path, std::string* failure = nullptr);

// Fills DumpHeaderBuffer for a dump of the record as sample `number`.
void SampParmsToDumpHeader(Machine& machine, int number, const SampParms& parms);

// 0 for ACK; -1 for anything else, already logged.
int WaitHandshake(Machine& machine, int block);

// Sends one packet, up to three times while it is not acknowledged, but never
// again once the user has asked to stop. True when the packet was NOT delivered.
// `whileOnLine` runs once, after the first transmission and before the wait for
// its handshake: the time the packet takes on the line is the time to get the
// next one ready.
bool SendPacketWithRetry(Machine& machine, std::span<const uint8_t, kDataPacketLength> packet,
                         int block, const std::function<void()>& whileOnLine = {});

// Puts the number into SampleHeaderBuffer and sends the 129 bytes.
void SendSampleHeader(Machine& machine, int number);

}  // namespace s9
