#include "core/settings/OverallSettings.h"

#include <algorithm>

#include "core/codec/FieldIo.h"

namespace s9 {

namespace {

namespace off {
constexpr std::size_t kName = 7;
constexpr std::size_t kExclusiveChannel = 39;
constexpr std::size_t kSimChannel = 47;
constexpr std::size_t kSimKey = 51;
constexpr std::size_t kSimVelocity = 55;
constexpr std::size_t kBaseChannel = 61;  // bit 7: omni
constexpr std::size_t kLoudnessOnController7 = 63;
constexpr std::size_t kCommunicationMode = 65;
constexpr std::size_t kPitchWheelRange = 77;
constexpr std::size_t kBaudRate = 79;  // in tens of bits per second
constexpr std::size_t kChecksum = 87;
constexpr std::size_t kEex = 88;
}  // namespace off

constexpr uint8_t kOmniBit = 0x80;
constexpr uint8_t kModeRs232 = 2;
constexpr uint8_t kModeMidi = 1;
constexpr uint32_t kBaudUnit = 10;

constexpr int kNotANumber = -1;

}  // namespace

void LoadDefaults(OverallSettings& rec, uint32_t portBaud) {
  rec = OverallSettings{};
  CopyName("DEFAULT PR", rec.programName);
  rec.exclusiveChannel = 0;
  rec.simChannel = 1;
  rec.simKey = 60;
  rec.simVelocity = 64;
  rec.baseChannel = 0;
  rec.omni = true;
  rec.loudnessOnController7 = false;
  rec.rs232Mode = true;
  rec.pitchWheelRange = 7;
  rec.baudRate = portBaud;
}

int FromArray(ConstOverallSettingsMessage msg, OverallSettings& rec) {
  const uint8_t* m = msg.data();
  FieldDecoder{m}(off::kName, rec.programName);
  rec.exclusiveChannel = DecodeByte(m + off::kExclusiveChannel);
  // The sampler sends these three as 16-bit words; only the low byte is kept.
  rec.simChannel = static_cast<uint8_t>(Decode16(m + off::kSimChannel));
  rec.simKey = static_cast<uint8_t>(Decode16(m + off::kSimKey));
  rec.simVelocity = static_cast<uint8_t>(Decode16(m + off::kSimVelocity));
  const uint8_t base = DecodeByte(m + off::kBaseChannel);
  rec.baseChannel = base & 0x7F;
  rec.omni = (base & kOmniBit) != 0;
  rec.loudnessOnController7 = DecodeByte(m + off::kLoudnessOnController7) != 0;
  rec.rs232Mode = DecodeByte(m + off::kCommunicationMode) == kModeRs232;
  rec.pitchWheelRange = DecodeByte(m + off::kPitchWheelRange);
  rec.baudRate = Decode16(m + off::kBaudRate) * kBaudUnit;
  return 0;
}

int ToArray(const OverallSettings& rec, OverallSettingsMessage msg) {
  uint8_t* m = msg.data();
  PutExclusiveHeader(kFuncOverallSettings, m);
  m[5] = 0;
  m[6] = 0;
  EncodeName(NameText(rec.programName), m + off::kName);
  EncodeByte(rec.exclusiveChannel, m + off::kExclusiveChannel);
  Encode16(rec.simChannel, m + off::kSimChannel);
  Encode16(rec.simKey, m + off::kSimKey);
  Encode16(rec.simVelocity, m + off::kSimVelocity);
  EncodeByte(static_cast<uint8_t>(rec.baseChannel | (rec.omni ? kOmniBit : 0)),
             m + off::kBaseChannel);
  EncodeByte(rec.loudnessOnController7 ? 1 : 0, m + off::kLoudnessOnController7);
  EncodeByte(rec.rs232Mode ? kModeRs232 : kModeMidi, m + off::kCommunicationMode);
  EncodeByte(rec.pitchWheelRange, m + off::kPitchWheelRange);
  Encode16(static_cast<uint16_t>(rec.baudRate / kBaudUnit), m + off::kBaudRate);
  SetXorChecksum(kChecksumStart, off::kChecksum, m);
  m[off::kEex] = EEX;
  return 0;
}

std::optional<FieldError> CheckOverallSettingsFields(const OverallSettingsFields& fields,
                                                     OverallSettings& rec) {
  OverallSettings out = rec;
  const auto number = [](const std::string& text) { return TextToIntDef(text, kNotANumber); };
  const auto inRange = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
  const char* const kMidiNumber = "Invalid entry. Midi number is 1-16!";

  const std::string name = TrimTrailingBlanks(fields.programName);
  if (!IsValidName(name)) {
    return FieldError{OverallSettingsField::kProgramName, "Name must be 1-10 ASCII characters!"};
  }
  out.programName.fill('\0');
  std::copy(name.begin(), name.end(), out.programName.begin());

  const int exTx = number(fields.midiExTxChannel);
  if (!inRange(exTx, 1, 16)) {
    return FieldError{OverallSettingsField::kMidiExTxChannel, kMidiNumber};
  }
  out.exclusiveChannel = static_cast<uint8_t>(exTx - 1);

  const int simChannel = number(fields.rxSimChannel);
  if (!inRange(simChannel, 1, 16)) {
    return FieldError{OverallSettingsField::kRxSimChannel, kMidiNumber};
  }
  out.simChannel = static_cast<uint8_t>(simChannel);

  const int simKey = number(fields.rxSimKey);
  if (!inRange(simKey, 0, 127)) {
    return FieldError{OverallSettingsField::kRxSimKey,
                      "Invalid entry. Reception simulator key is 0-127!"};
  }
  out.simKey = static_cast<uint8_t>(simKey);

  const int simVelocity = number(fields.rxSimVelocity);
  if (!inRange(simVelocity, 1, 127)) {
    return FieldError{OverallSettingsField::kRxSimVelocity,
                      "Invalid entry. Reception simulator velocity is 1-127!"};
  }
  out.simVelocity = static_cast<uint8_t>(simVelocity);

  const int base = number(fields.baseMidiChannel);
  if (!inRange(base, 1, 16)) {
    return FieldError{OverallSettingsField::kBaseMidiChannel, kMidiNumber};
  }
  out.baseChannel = static_cast<uint8_t>(base - 1);

  out.omni = fields.omni;
  out.loudnessOnController7 = fields.loudnessOnController7;
  out.rs232Mode = fields.rs232Mode;

  const int pitchWheel = number(fields.pitchWheelRange);
  if (!inRange(pitchWheel, 0, 12)) {
    return FieldError{OverallSettingsField::kPitchWheelRange,
                      "Invalid entry. Pitch wheel range is 0-12!"};
  }
  out.pitchWheelRange = static_cast<uint8_t>(pitchWheel);

  const int baud = number(fields.baudRate);
  if (!inRange(baud, 300, 115200)) {
    return FieldError{OverallSettingsField::kBaudRate, "Invalid entry. Baud rate is 300-115200!"};
  }
  out.baudRate = static_cast<uint32_t>(baud);

  rec = out;
  return std::nullopt;
}

OverallSettingsFields OverallSettingsToFields(const OverallSettings& rec) {
  using std::to_string;
  OverallSettingsFields f;
  f.programName = std::string(NameText(rec.programName));
  f.midiExTxChannel = to_string(rec.exclusiveChannel + 1);
  f.rxSimChannel = to_string(rec.simChannel);
  f.rxSimKey = to_string(rec.simKey);
  f.rxSimVelocity = to_string(rec.simVelocity);
  f.baseMidiChannel = to_string(rec.baseChannel + 1);
  f.omni = rec.omni;
  f.loudnessOnController7 = rec.loudnessOnController7;
  f.rs232Mode = rec.rs232Mode;
  f.pitchWheelRange = to_string(rec.pitchWheelRange);
  f.baudRate = to_string(rec.baudRate);
  return f;
}

}  // namespace s9
