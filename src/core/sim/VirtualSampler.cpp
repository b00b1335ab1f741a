#include "core/sim/VirtualSampler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <utility>

#include "core/codec/S9utils.h"
#include "core/sample/DumpHeader.h"

namespace s9 {

namespace {

// Bytes a kRealtimeBytes fault adds, as a MIDI merge box or interface would.
constexpr uint8_t kTimingClock = 0xF8;
constexpr uint8_t kActiveSensing = 0xFE;
constexpr uint8_t kNoteOn = 0x90;  // channel 1
constexpr uint8_t kMiddleC = 60;
constexpr uint8_t kSomeVelocity = 64;

// Catalog entries.
constexpr std::size_t kCatalogHeaderLength = 7;
constexpr uint8_t kCatalogProgram = 'P';
constexpr uint8_t kCatalogSample = 'S';

// Sample header message: sample number at 5..6, checksum over 7..126 at 127.
constexpr std::size_t kHeaderNumberOffset = 5;
constexpr std::size_t kHeaderChecksumOffset = kSampleHeaderLength - 2;
constexpr std::size_t kSettingsChecksumOffset = kOverallSettingsLength - 2;
// The settings message holds the baud rate in tens, as a 16-bit word.
constexpr std::size_t kSettingsBaudOffset = 79;
constexpr uint32_t kSettingsBaudUnit = 10;
constexpr std::size_t kRequestIndexOffset = 5;

constexpr std::size_t kPacketChecksumOffset = kDataPacketLength - 1;

constexpr double kNsPerSecond = 1e9;

// Dropped bytes are reported in runs of at most this many.
constexpr std::size_t kDroppedRun = 256;

uint16_t EffectiveBits(uint16_t bits) {
  return bits >= 1 && bits <= VirtualSampler::kMaxBits ? bits : VirtualSampler::kNativeBits;
}

// Wire bytes per word: the word's bits, seven to a byte.
std::size_t RawBytesPerWord(uint16_t bits) {
  return (bits + 6u) / 7u;
}

std::size_t WordsPerPacket(uint16_t bits) {
  return kPacketDataBytes / RawBytesPerWord(bits);
}

// A word goes on the line as offset binary (2^(b-1) stands for zero), most
// significant bits first, seven to a byte and left-aligned: the last byte
// carries the remaining bits in its upper part.
void PackWord(int16_t word, uint16_t bits, uint8_t* out) {
  const uint32_t mask = (1u << bits) - 1u;
  const uint32_t u = static_cast<uint32_t>(word + (1 << (bits - 1))) & mask;
  const std::size_t r = RawBytesPerWord(bits);
  for (std::size_t j = 1; j <= r; ++j) {
    const int shift = static_cast<int>(bits) - 7 * static_cast<int>(j);
    const uint32_t part = shift >= 0 ? u >> shift : u << -shift;
    out[j - 1] = static_cast<uint8_t>(part & 0x7F);
  }
}

int16_t UnpackWord(const uint8_t* in, uint16_t bits) {
  uint32_t u = 0;
  const std::size_t r = RawBytesPerWord(bits);
  for (std::size_t j = 1; j <= r; ++j) {
    const int shift = static_cast<int>(bits) - 7 * static_cast<int>(j);
    const uint32_t part = in[j - 1] & 0x7Fu;
    u |= shift >= 0 ? part << shift : part >> -shift;
  }
  return static_cast<int16_t>(static_cast<int32_t>(u) - (1 << (bits - 1)));
}

bool FaultHasTarget(FaultKind kind) {
  switch (kind) {
    case FaultKind::kNakPacket:
    case FaultKind::kNoAck:
    case FaultKind::kNoReply:
    case FaultKind::kBadChecksum:
    case FaultKind::kWrongFirstByte:
    case FaultKind::kSilenceAfter:
      return true;
    case FaultKind::kNakDumpHeader:
    case FaultKind::kShortProgramReply:
    case FaultKind::kRealtimeBytes:
      return false;
  }
  return false;
}

std::string NumberName(int number) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", number);
  return text;
}

// --- Demo content -------------------------------------------------------------

// Scales a waveform of -1..1 to 12-bit words with a little headroom.
template <class Wave>
std::vector<int16_t> Synthesize(std::size_t n, Wave wave) {
  constexpr double kFullScale = 2047.0 * 0.9;
  std::vector<int16_t> words(n);
  for (std::size_t i = 0; i < n; ++i) {
    words[i] = static_cast<int16_t>(std::lround(std::clamp(wave(i), -1.0, 1.0) * kFullScale));
  }
  return words;
}

SampParms DemoParms(const char* name, uint16_t frequency, uint16_t pitch, char mode,
                    uint32_t length, uint32_t loopLength) {
  SampParms p;
  CopyName(name, p.name);
  p.frequency = frequency;
  p.pitch = pitch;
  p.loopingMode = mode;
  p.start = 0;
  p.end = length - 1;
  p.loopLength = loopLength;
  return p;
}

// A kick drum: a sine falling from 150 Hz to 45 Hz under a fast decay.
VirtualSampler::Sample DemoKick() {
  constexpr uint16_t kRate = 22050;
  constexpr std::size_t kLength = 4410;
  double phase = 0;
  auto words = Synthesize(kLength, [&](std::size_t i) {
    const double t = static_cast<double>(i) / kRate;
    const double f = 45.0 + 105.0 * std::exp(-t * 30.0);
    phase += 2 * std::numbers::pi * f / kRate;
    return std::exp(-t * 12.0) * std::sin(phase);
  });
  SampParms p = DemoParms("KICK", kRate, 60 * 16, kLoopOneShot, kLength, 0);
  p.reservedDB_61 = 0x01;
  p.undefinedDD_103 = 0x00000100;
  return {p, std::move(words)};
}

// A band-limited sawtooth at 250 Hz (128 words a cycle at 32 kHz), looped over
// its last 25 cycles so the loop joins without a click.
VirtualSampler::Sample DemoSawLoop() {
  constexpr uint16_t kRate = 32000;
  constexpr std::size_t kLength = 8000;
  constexpr std::size_t kCycle = 128;
  auto words = Synthesize(kLength, [](std::size_t i) {
    const double x = 2 * std::numbers::pi * static_cast<double>(i % kCycle) / kCycle;
    double s = 0;
    for (int h = 1; h <= 8; ++h) {
      s += std::sin(h * x) / h;
    }
    return s * 0.55;
  });
  // 250 Hz lies 3/16 of a semitone above key 59.
  SampParms p = DemoParms("SAW LOOP", kRate, 59 * 16 + 3, kLoopLooping, kLength, 25 * kCycle);
  p.undefinedDD_27 = 0x00012345;
  p.reservedDW_87 = 0x0101;
  return {p, std::move(words)};
}

// Two slightly detuned sines around 220 Hz, played back and forth over its end.
VirtualSampler::Sample DemoPad() {
  constexpr uint16_t kRate = 22050;
  constexpr std::size_t kLength = 6000;
  auto words = Synthesize(kLength, [](std::size_t i) {
    const double t = static_cast<double>(i) / kRate;
    const double attack = std::min(1.0, t * 20.0);
    return attack * 0.5 *
           (std::sin(2 * std::numbers::pi * 220.0 * t) +
            std::sin(2 * std::numbers::pi * 221.5 * t));
  });
  SampParms p = DemoParms("PAD ALT", kRate, 57 * 16, kLoopAlternating, kLength, 2000);
  p.loudnessOffset = -3;
  p.flags = kFlagVelocityCrossfade;
  p.undefinedDW_35 = 7;
  p.undefinedDD_119 = 0x80000000;
  return {p, std::move(words)};
}

Keygroup DemoKeygroup(uint8_t lower, uint8_t upper, const char* sample) {
  Keygroup kg;
  KeygroupLoadDefaults(kg);
  kg.lowerKey = lower;
  kg.upperKey = upper;
  CopyName(sample, kg.softName);
  CopyName(sample, kg.loudName);
  return kg;
}

}  // namespace

// --- Construction and contents ------------------------------------------------

VirtualSampler::VirtualSampler() {
  OverallSettings rec;
  LoadDefaults(rec, kInitialBaud);
  ToArray(rec, settings_);
}

VirtualSampler VirtualSampler::WithDemoContent() {
  VirtualSampler s;
  for (Sample sample : {DemoKick(), DemoSawLoop(), DemoPad()}) {
    s.AddSample(sample.parms, std::move(sample.words));
  }

  ProgramHeader kit;
  HeaderLoadDefaults(kit, 2);
  CopyName("DEMO KIT", kit.name);
  s.SetProgram(0, kit, {DemoKeygroup(24, 59, "KICK"), DemoKeygroup(60, 127, "SAW LOOP")});

  ProgramHeader pad;
  HeaderLoadDefaults(pad, 1);
  CopyName("PAD", pad.name);
  Keygroup padKg = DemoKeygroup(24, 127, "PAD ALT");
  padKg.attack = 40;
  padKg.release = 60;
  s.SetProgram(1, pad, {padKg});

  OverallSettings settings;
  LoadDefaults(settings, kInitialBaud);
  CopyName("DEMO KIT", settings.programName);
  s.SetSettings(settings);
  // A real machine has values in the bytes the computer does not interpret;
  // the demo holds some too, so that their way back unchanged can be seen.
  constexpr std::size_t kUninterpreted[] = {27, 29, 41, 59, 67, 83};
  for (std::size_t i = 0; i < std::size(kUninterpreted); ++i) {
    s.settings_[kUninterpreted[i]] = static_cast<uint8_t>(0x11 * (i + 1));
  }
  SetXorChecksum(kChecksumStart, kSettingsChecksumOffset, s.settings_.data());
  return s;
}

int VirtualSampler::NextFreeSampleNumber() const {
  for (int n = 0; n < kMaxSamples; ++n) {
    if (!samples_.contains(n)) {
      return n;
    }
  }
  return -1;
}

int VirtualSampler::AddSample(SampParms parms, std::vector<int16_t> words) {
  const int number = NextFreeSampleNumber();
  if (number >= 0) {
    SetSample(number, std::move(parms), std::move(words));
  }
  return number;
}

bool VirtualSampler::SetSample(int number, SampParms parms, std::vector<int16_t> words) {
  if (number < 0 || number >= kMaxSamples) {
    return false;
  }
  parms.length = static_cast<uint32_t>(words.size());
  if (parms.bitsPerWord == 0) {
    parms.bitsPerWord = kNativeBits;
  }
  if (parms.period == 0 && parms.frequency != 0) {
    parms.period = static_cast<uint32_t>(kNsPerSecond / parms.frequency);
  }
  samples_[number] = Sample{parms, std::move(words)};
  return true;
}

const VirtualSampler::Sample* VirtualSampler::FindSample(int number) const {
  const auto it = samples_.find(number);
  return it == samples_.end() ? nullptr : &it->second;
}

bool VirtualSampler::SetProgram(int number, const ProgramHeader& header,
                                const std::vector<Keygroup>& keygroups) {
  if (number < 0 || number >= kMaxPrograms || keygroups.empty() ||
      keygroups.size() > kMaxKeygroups) {
    return false;
  }
  std::vector<uint8_t> msg(ProgramMessageLength(keygroups.size()));
  if (BuildProgramMessage(header, keygroups, number, msg) < 0) {
    return false;
  }
  programs_[number] = std::move(msg);
  return true;
}

bool VirtualSampler::StoreProgramMessage(std::span<const uint8_t> msg) {
  if (CheckProgramMessage(msg) != ProgramMessageCheck::kOk) {
    return false;
  }
  const int keygroups = ProgramKeygroupCount(msg);
  const int number = msg[kProgramNumberOffset];
  if (keygroups < 1 || keygroups > static_cast<int>(kMaxKeygroups) ||
      msg.size() != ProgramMessageLength(keygroups) || number >= kMaxPrograms) {
    return false;
  }
  programs_[number].assign(msg.begin(), msg.end());
  return true;
}

const std::vector<uint8_t>* VirtualSampler::FindProgramMessage(int number) const {
  const auto it = programs_.find(number);
  return it == programs_.end() ? nullptr : &it->second;
}

OverallSettings VirtualSampler::Settings() const {
  OverallSettings rec;
  FromArray(settings_, rec);
  return rec;
}

void VirtualSampler::SetSettings(const OverallSettings& settings) {
  ToArray(settings, settings_);
}

void VirtualSampler::SetSettingsMessage(std::span<const uint8_t, kOverallSettingsLength> msg) {
  std::copy(msg.begin(), msg.end(), settings_.begin());
}

uint32_t VirtualSampler::Baud() const {
  return Decode16(&settings_[kSettingsBaudOffset]) * kSettingsBaudUnit;
}

void VirtualSampler::SetBaud(uint32_t baud) {
  // Only the rate changes; the rest of the message stays as it was.
  Encode16(static_cast<uint16_t>(baud / kSettingsBaudUnit), &settings_[kSettingsBaudOffset]);
  SetXorChecksum(kChecksumStart, kSettingsChecksumOffset, settings_.data());
}

void VirtualSampler::AddFault(const Fault& fault) {
  faults_.push_back({fault, fault.times});
}

void VirtualSampler::ClearFaults() {
  faults_.clear();
}

bool VirtualSampler::Fire(FaultKind kind, int target) {
  for (ArmedFault& a : faults_) {
    if (a.fault.kind != kind || (FaultHasTarget(kind) && a.fault.target != target)) {
      continue;
    }
    if (a.fault.times == 0) {
      return true;
    }
    if (a.left > 0) {
      --a.left;
      return true;
    }
  }
  return false;
}

// --- Output -------------------------------------------------------------------

std::size_t VirtualSampler::ReadOutput(uint8_t* out, std::size_t max) {
  const std::size_t n = std::min(max, output_.size());
  std::copy_n(output_.begin(), n, out);
  output_.erase(output_.begin(), output_.begin() + static_cast<std::ptrdiff_t>(n));
  return n;
}

std::vector<uint8_t> VirtualSampler::TakeOutput() {
  std::vector<uint8_t> out(output_.begin(), output_.end());
  output_.clear();
  return out;
}

void VirtualSampler::Send(std::span<const uint8_t> bytes) {
  if (output_.size() + bytes.size() > kOutputCapacity) {
    return;
  }
  if (observer_) {
    observer_(MessageDirection::kToComputer, bytes);
  }
  const bool outsideExclusive = !sendingExclusive_;
  for (const uint8_t b : bytes) {
    if (b == BEX || b == EEX) {
      sendingExclusive_ = b == BEX;
    }
  }
  if (bytes.empty() || !Fire(FaultKind::kRealtimeBytes, 0)) {
    output_.insert(output_.end(), bytes.begin(), bytes.end());
    return;
  }
  // Other gear on a MIDI line: active sensing and a clock byte anywhere, and
  // a note on and (by running status) off between messages. Inside an
  // exclusive message, such as between the blocks of a dump, a channel
  // message would cut the message short on a real line, so none goes there.
  output_.insert(output_.end(), {kActiveSensing, kTimingClock});
  if (outsideExclusive) {
    output_.insert(output_.end(), {kNoteOn, kMiddleC, kSomeVelocity, kMiddleC, 0x00});
  }
  const std::size_t half = bytes.size() / 2;
  output_.insert(output_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(half));
  output_.push_back(kTimingClock);
  output_.insert(output_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(half), bytes.end());
}

void VirtualSampler::Reply(int request, std::vector<uint8_t> bytes) {
  if (Fire(FaultKind::kNoReply, request)) {
    return;
  }
  if (!bytes.empty() && Fire(FaultKind::kWrongFirstByte, request)) {
    bytes[0] = kWrongFirstByteValue;
  }
  Send(bytes);
}

void VirtualSampler::SendHandshake(uint8_t code) {
  const uint8_t msg[kHandshakeLength] = {BEX, kNonRealTime, code, EEX};
  Send(msg);
}

// --- Parser -------------------------------------------------------------------
//
// Outside a message the sampler waits for BEX. A message runs to its EEX,
// except the dump header, which has none and ends after its 19 bytes. While a
// dump comes in from the computer, bytes below 0x80 outside a message are data
// packets of 122 bytes and a lone EEX ends the dump. A BEX inside a message
// starts a new one (the first was cut off); a message longer than the longest
// program message is dropped up to its EEX.

void VirtualSampler::Receive(const uint8_t* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    TakeByte(bytes[i]);
  }
  FlushDropped();
}

std::size_t VirtualSampler::ReceiveUntilBaudChange(std::span<const uint8_t> bytes) {
  const uint32_t before = Baud();
  std::size_t taken = 0;
  while (taken < bytes.size()) {
    TakeByte(bytes[taken++]);
    if (Baud() != before) {
      break;
    }
  }
  FlushDropped();
  return taken;
}

void VirtualSampler::TakeByte(uint8_t b) {
  if (inMessage_) {
    if (b == BEX) {
      for (uint8_t x : msg_) {
        Drop(x);
      }
      StartMessage();
      return;
    }
    msg_.push_back(b);
    if (b == EEX || FixedLengthReached()) {
      FinishMessage();
    } else if (msg_.size() >= kMaxMessageLength) {
      for (uint8_t x : msg_) {
        Drop(x);
      }
      msg_.clear();
      inMessage_ = false;
      skipping_ = true;
    }
    return;
  }
  if (skipping_) {
    if (b == BEX) {
      skipping_ = false;
      StartMessage();
      return;
    }
    Drop(b);
    skipping_ = b != EEX;
    return;
  }
  if (dumpIn_) {
    if (b < 0x80) {
      if (packet_.empty()) {
        FlushDropped();
      }
      packet_.push_back(b);
      if (packet_.size() == kDataPacketLength) {
        std::vector<uint8_t> packet = std::move(packet_);
        packet_.clear();
        HandlePacket(packet);
      }
      return;
    }
    // A status byte cuts a packet short; what came of it is lost.
    for (uint8_t x : packet_) {
      Drop(x);
    }
    packet_.clear();
    if (b == EEX) {
      FlushDropped();
      HandleDumpEnd();
      return;
    }
  }
  if (b == BEX) {
    StartMessage();
    return;
  }
  Drop(b);
}

void VirtualSampler::StartMessage() {
  FlushDropped();
  msg_.clear();
  msg_.push_back(BEX);
  inMessage_ = true;
}

bool VirtualSampler::FixedLengthReached() const {
  return msg_.size() == kDumpHeaderLength && msg_[1] == kNonRealTime &&
         msg_[dumpheader::kKind] == dumpheader::kKindDumpHeader;
}

void VirtualSampler::FinishMessage() {
  inMessage_ = false;
  std::vector<uint8_t> msg = std::move(msg_);
  msg_.clear();
  HandleMessage(msg);
}

void VirtualSampler::Drop(uint8_t b) {
  dropped_.push_back(b);
  if (dropped_.size() >= kDroppedRun) {
    FlushDropped();
  }
}

void VirtualSampler::FlushDropped() {
  if (!dropped_.empty() && observer_) {
    observer_(MessageDirection::kFromComputer, dropped_);
  }
  dropped_.clear();
}

// --- Dispatch -----------------------------------------------------------------

bool VirtualSampler::Heard(std::span<const uint8_t> unit) {
  if (observer_) {
    observer_(MessageDirection::kFromComputer, unit);
  }
  ++messagesHeard_;
  for (const ArmedFault& a : faults_) {
    if (a.fault.kind == FaultKind::kSilenceAfter && messagesHeard_ > a.fault.target) {
      return false;
    }
  }
  return true;
}

void VirtualSampler::HandleMessage(const std::vector<uint8_t>& msg) {
  if (!Heard(msg)) {
    return;
  }
  if (msg.size() > 4 && msg[1] == kAkaiId) {
    HandleExclusive(msg);
    return;
  }
  if (msg.size() < 4 || msg[1] != kNonRealTime) {
    return;
  }
  if (msg.size() == kHandshakeLength && msg[3] == EEX) {
    HandleHandshake(msg[2]);
  } else if (msg.size() == kDumpRequestLength &&
             msg[dumpheader::kKind] == dumpheader::kKindDumpRequest && msg[5] == EEX) {
    // The computer sends the number's low 8 bits, then bits 8 to 15.
    HandleDumpRequest(msg[3] | (msg[4] << 8));
  } else if (msg.size() == kDumpHeaderLength &&
             msg[dumpheader::kKind] == dumpheader::kKindDumpHeader) {
    HandleDumpHeader(msg);
  }
}

void VirtualSampler::AbandonDumps() {
  dumpIn_.reset();
  dumpOut_.reset();
  packet_.clear();
}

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

// --- Sample dump to the computer -------------------------------------------------

namespace {

std::vector<uint8_t> BuildDumpHeader(int number, const SampParms& p) {
  std::vector<uint8_t> h(kDumpHeaderLength, 0);
  h[0] = BEX;
  h[1] = kNonRealTime;
  h[dumpheader::kKind] = dumpheader::kKindDumpHeader;
  h[dumpheader::kNumber] = number & 0x7F;
  h[dumpheader::kNumber + 1] = (number >> 7) & 0x7F;
  h[dumpheader::kBits] = static_cast<uint8_t>(EffectiveBits(p.bitsPerWord));
  Encode21(p.period, &h[dumpheader::kPeriod]);
  Encode21(p.length, &h[dumpheader::kLength]);
  Encode21(p.loopLength > p.end ? 0 : p.end - p.loopLength, &h[dumpheader::kLoopStart]);
  Encode21(p.end, &h[dumpheader::kLoopEnd]);
  h[dumpheader::kLoopType] = p.loopingMode == kLoopAlternating ? dumpheader::kLoopTypeAlternating
                                                               : dumpheader::kLoopTypeForward;
  return h;
}

}  // namespace

void VirtualSampler::HandleDumpRequest(int number) {
  AbandonDumps();
  const Sample* sample = FindSample(number);
  if (sample == nullptr || Fire(FaultKind::kNoReply, kFaultDumpRequest)) {
    return;
  }
  const std::size_t w = WordsPerPacket(EffectiveBits(sample->parms.bitsPerWord));
  const uint64_t packets = (uint64_t{sample->parms.length} + w - 1) / w;
  dumpOut_ = DumpOut{number, -1, static_cast<int>(std::min<uint64_t>(packets, INT32_MAX))};
  std::vector<uint8_t> header = BuildDumpHeader(number, sample->parms);
  if (Fire(FaultKind::kWrongFirstByte, kFaultDumpRequest)) {
    header[0] = kWrongFirstByteValue;
  }
  Send(header);
}

void VirtualSampler::SendDumpHeader() {
  Send(BuildDumpHeader(dumpOut_->number, samples_.at(dumpOut_->number).parms));
}

void VirtualSampler::SendPacket(int k) {
  const Sample& sample = samples_.at(dumpOut_->number);
  const uint16_t bits = EffectiveBits(sample.parms.bitsPerWord);
  const std::size_t r = RawBytesPerWord(bits);
  const std::size_t w = WordsPerPacket(bits);
  std::vector<uint8_t> packet(kDataPacketLength, 0);
  packet[0] = static_cast<uint8_t>(k & 0x7F);
  for (std::size_t i = 0; i < w; ++i) {
    // Words past the end of the sample fill the last packet with silence.
    const uint64_t index = static_cast<uint64_t>(k) * w + i;
    const int16_t word = index < sample.parms.length && index < sample.words.size()
                             ? sample.words[static_cast<std::size_t>(index)]
                             : 0;
    PackWord(word, bits, &packet[1 + i * r]);
  }
  packet[kPacketChecksumOffset] = XorChecksum(packet.data(), 1, kPacketChecksumOffset);
  if (Fire(FaultKind::kBadChecksum, k)) {
    packet[kPacketChecksumOffset] ^= 0x01;
  }
  dumpOut_->sent = k;
  Send(packet);
}

void VirtualSampler::HandleHandshake(uint8_t code) {
  if (dumpOut_) {
    // A sample swapped out from under a running dump ends it.
    if (!samples_.contains(dumpOut_->number)) {
      dumpOut_.reset();
      return;
    }
    switch (code) {
      case ACK:
        // The first ACK acknowledges the dump header, each later one the
        // packet before it; the ACK after the last packet ends the dump.
        if (dumpOut_->sent + 1 < dumpOut_->packetCount) {
          SendPacket(dumpOut_->sent + 1);
        } else {
          dumpOut_.reset();
        }
        break;
      case NAK:
        if (dumpOut_->sent < 0) {
          SendDumpHeader();
        } else {
          SendPacket(dumpOut_->sent);
        }
        break;
      case ASD:
        dumpOut_.reset();
        break;
      default:
        // PSD: the dump waits for the next handshake.
        break;
    }
    return;
  }
  if (dumpIn_ && code == ASD) {
    AbandonDumps();
  }
}

// --- Sample dump from the computer -----------------------------------------------

// The dump goes to the sample of the number in its header when there is one
// (the computer found a sample of the same name and replaces it); otherwise to
// the lowest free number. Either way the sample is then listed under that
// number written as "%02d", which is how the computer finds it to name it.
void VirtualSampler::HandleDumpHeader(const std::vector<uint8_t>& msg) {
  AbandonDumps();
  if (Fire(FaultKind::kNoAck, kFaultDumpHeader)) {
    return;
  }
  const int requested = msg[dumpheader::kNumber] | (msg[dumpheader::kNumber + 1] << 7);
  const uint16_t bits = msg[dumpheader::kBits];
  const int number = samples_.contains(requested) ? requested : NextFreeSampleNumber();
  if (bits < 1 || bits > kMaxBits || number < 0 || Fire(FaultKind::kNakDumpHeader, 0)) {
    SendHandshake(NAK);
    return;
  }
  DumpIn d;
  d.number = number;
  d.bits = bits;
  d.period = Decode21(&msg[dumpheader::kPeriod]);
  d.length = Decode21(&msg[dumpheader::kLength]);
  d.loopStart = Decode21(&msg[dumpheader::kLoopStart]);
  d.loopEnd = Decode21(&msg[dumpheader::kLoopEnd]);
  d.loopType = msg[dumpheader::kLoopType];
  dumpIn_ = std::move(d);
  SendHandshake(ACK);
}

void VirtualSampler::HandlePacket(const std::vector<uint8_t>& packet) {
  if (!Heard(packet)) {
    return;
  }
  DumpIn& d = *dumpIn_;
  const int k = d.packets;
  if (Fire(FaultKind::kNoAck, k)) {
    return;
  }
  // The block number is not checked: a repeated packet is simply the next one.
  const uint8_t sum = XorChecksum(packet.data(), 1, kPacketChecksumOffset);
  if (sum != packet[kPacketChecksumOffset] || Fire(FaultKind::kNakPacket, k)) {
    SendHandshake(NAK);
    return;
  }
  const std::size_t r = RawBytesPerWord(d.bits);
  const std::size_t w = WordsPerPacket(d.bits);
  for (std::size_t i = 0; i < w && d.words.size() < d.length; ++i) {
    d.words.push_back(UnpackWord(&packet[1 + i * r], d.bits));
  }
  ++d.packets;
  SendHandshake(ACK);
}

void VirtualSampler::HandleDumpEnd() {
  const uint8_t eex[] = {EEX};
  if (!Heard(eex)) {
    return;
  }
  DumpIn d = std::move(*dumpIn_);
  AbandonDumps();
  if (d.words.empty()) {
    return;  // nothing arrived, nothing to keep
  }
  const auto length = static_cast<uint32_t>(d.words.size());
  SampParms p;
  CopyName(NumberName(d.number), p.name);
  p.length = length;
  p.bitsPerWord = d.bits;
  p.period = d.period;
  if (d.period != 0) {
    p.frequency = static_cast<uint16_t>(
        std::min<long>(UINT16_MAX, std::lround(kNsPerSecond / static_cast<double>(d.period))));
  }
  p.pitch = kDefaultPitch;
  p.start = 0;
  // The loop ends at the end point; a loop end outside the sample (or 0, as
  // in a header that describes no loop) leaves the sample whole and unlooped.
  const bool loopInside = d.loopEnd > 0 && d.loopEnd < length;
  p.end = loopInside ? d.loopEnd : length - 1;
  p.loopLength = loopInside && d.loopStart <= d.loopEnd ? d.loopEnd - d.loopStart : 0;
  // The dump header tells an alternating loop from the rest; a loop of no
  // length is a one-shot sample.
  p.loopingMode = d.loopType == dumpheader::kLoopTypeAlternating ? kLoopAlternating
                  : p.loopLength > 0                             ? kLoopLooping
                                                                 : kLoopOneShot;
  samples_[d.number] = Sample{p, std::move(d.words)};
}

}  // namespace s9
