// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual sampler's exclusive messages: the requests it answers and the
// records (settings, program, sample header) it stores.
#include <algorithm>
#include <string_view>
#include <utility>

#include "core/codec/S9utils.h"
#include "core/sim/VirtualSampler.h"
#include "core/sim/VirtualSamplerLayout.h"

namespace s9 {

namespace {

using vsampler::kSettingsChecksumOffset;

// Catalog entries.
constexpr std::size_t kCatalogHeaderLength = 7;
constexpr uint8_t kCatalogProgram = 'P';
constexpr uint8_t kCatalogSample = 'S';

// Sample header message: sample number at 5..6, checksum over 7..126 at 127.
constexpr std::size_t kHeaderNumberOffset = 5;
constexpr std::size_t kHeaderChecksumOffset = kSampleHeaderLength - 2;
constexpr std::size_t kRequestIndexOffset = 5;

}  // namespace

void VirtualSampler::HandleExclusive(const std::vector<uint8_t>& msg) {
  if (msg[4] != kModelS900) {
    return;
  }
  // Any exclusive message ends a dump that is still running: the computer has
  // given up on it (it sends function 6 after every dump, good or bad).
  AbandonDumps();
  const uint8_t function = msg[3];
  const bool hasIndex = msg.size() > kRequestIndexOffset + 1;
  const int index = hasIndex ? msg[kRequestIndexOffset] : 0;
  switch (function) {
    case kFuncRequestSettings:
      ReplySettings();
      break;
    case kFuncRequestProgram:
      if (hasIndex) {
        ReplyProgram(index);
      }
      break;
    case kFuncRequestCatalog:
      ReplyCatalog();
      break;
    case kFuncRequestSampleHeader:
      if (hasIndex) {
        ReplySampleHeader(index);
      }
      break;
    case kFuncOverallSettings:
      HandleSettings(msg);
      break;
    case kFuncProgram:
      StoreProgramMessage(msg);
      break;
    case kFuncSampleHeader:
      HandleSampleHeader(msg);
      break;
    default:
      // Functions 5 and 6 frame a sample transfer; the machine needs nothing
      // from them. Other codes are not for this model.
      break;
  }
}

void VirtualSampler::HandleSettings(const std::vector<uint8_t>& msg) {
  if (msg.size() != kOverallSettingsLength ||
      XorChecksum(msg.data(), kChecksumStart, kSettingsChecksumOffset) !=
          msg[kSettingsChecksumOffset]) {
    return;
  }
  std::copy(msg.begin(), msg.end(), settings_.begin());
}

void VirtualSampler::HandleSampleHeader(const std::vector<uint8_t>& msg) {
  if (msg.size() != kSampleHeaderLength ||
      XorChecksum(msg.data(), kChecksumStart, kHeaderChecksumOffset) !=
          msg[kHeaderChecksumOffset]) {
    return;
  }
  const int number = msg[kHeaderNumberOffset] | (msg[kHeaderNumberOffset + 1] << 7);
  const auto it = samples_.find(number);
  if (it == samples_.end()) {
    return;
  }
  // The header carries everything but the two values only a dump sets (bits
  // per word and period); the words stay as they are.
  SampParmsFromArray(ConstSampleHeaderMessage(msg.data(), kSampleHeaderLength), it->second.parms);
}

// --- Replies ------------------------------------------------------------------

void VirtualSampler::ReplySettings() {
  Reply(kFuncRequestSettings, std::vector<uint8_t>(settings_.begin(), settings_.end()));
}

void VirtualSampler::ReplyProgram(int number) {
  const std::vector<uint8_t>* stored = FindProgramMessage(number);
  if (stored == nullptr) {
    return;
  }
  std::vector<uint8_t> msg = *stored;
  if (Fire(FaultKind::kShortProgramReply, 0)) {
    msg.resize(kShortProgramReplyLength - 1);
    msg.push_back(EEX);
  }
  Reply(kFuncRequestProgram, std::move(msg));
}

// The catalog names are plain 8-bit characters, not byte pairs. The two bytes
// after the entries close the message the way every record does, with a
// checksum (kept to 7 bits, so it can never pass for EEX) and EEX; the
// computer does not look at them.
void VirtualSampler::ReplyCatalog() {
  std::vector<uint8_t> msg(kCatalogHeaderLength, 0);
  PutExclusiveHeader(kFuncCatalog, msg.data());
  auto entry = [&msg](uint8_t kind, int index, std::string_view name) {
    msg.push_back(kind);
    msg.push_back(static_cast<uint8_t>(index));
    for (std::size_t i = 0; i < kNameLength; ++i) {
      msg.push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : ' ');
    }
  };
  for (const auto& [number, program] : programs_) {
    NameArea name;
    DecodeName(program.data() + kProgramNameOffset, name);
    entry(kCatalogProgram, number, NameText(name));
  }
  for (const auto& [number, sample] : samples_) {
    entry(kCatalogSample, number, NameText(sample.parms.name));
  }
  msg.push_back(XorChecksum(msg.data(), kChecksumStart, msg.size()) & 0x7F);
  msg.push_back(EEX);
  Reply(kFuncRequestCatalog, std::move(msg));
}

void VirtualSampler::ReplySampleHeader(int number) {
  const Sample* sample = FindSample(number);
  if (sample == nullptr) {
    return;
  }
  SampParms parms = sample->parms;
  std::vector<uint8_t> msg(kSampleHeaderLength);
  SampParmsToArray(parms, number, SampleHeaderMessage(msg.data(), kSampleHeaderLength));
  Reply(kFuncRequestSampleHeader, std::move(msg));
}

}  // namespace s9
