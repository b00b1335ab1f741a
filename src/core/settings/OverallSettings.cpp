/*
 * Converts the sampler's overall settings between three forms: the 89-byte message, the record and
 * the text fields of a form. VisitSettings maps message offsets to record members for both
 * FromArray and ToArray, with small wrappers for values stored differently on the wire.
 * CheckOverallSettingsFields turns text into a record and OverallSettingsToFields goes back;
 * EditedIn uses the former to tell whether the text still means the shown record.
 */
#include "core/settings/OverallSettings.h"

#include <algorithm>
#include <cstdio>

#include "core/codec/FieldIo.h"

namespace s9 {

namespace {

// The message around its fields.
constexpr std::size_t kChecksumOffset = 87;
constexpr std::size_t kEexOffset = 88;

constexpr uint8_t kOmniBit = 0x80;
constexpr uint8_t kChannelBits = 0x7F;
constexpr uint8_t kModeRs232 = 2;
constexpr uint8_t kModeMidi = 1;
constexpr uint32_t kBaudUnit = 10;

constexpr int kNotANumber = -1;

// The base channel byte: the channel (0..15) in the low seven bits, omni in bit 7.
template <class Channel, class Omni>
struct ChannelAndOmni {
  using Wire = uint8_t;
  // References into the record, which is why FromWire can be const and still write the fields.
  // With a const record they are deduced as const, and only ToWire can be used.
  Channel& channel;
  Omni& omni;

  // Channel 3 with omni on becomes 0x83. The channel is not masked, so it must stay below 128 or
  // it would switch omni on.
  Wire ToWire() const { return static_cast<uint8_t>(channel | (omni ? kOmniBit : 0)); }
  void FromWire(Wire stored) const {
    channel = stored & kChannelBits;
    omni = (stored & kOmniBit) != 0;
  }
};
template <class Channel, class Omni>
ChannelAndOmni(Channel&, Omni&) -> ChannelAndOmni<Channel, Omni>;

// The communication mode byte: 2 for RS-232, 1 for MIDI; any other value reads
// as MIDI.
template <class Rs232>
struct CommunicationMode {
  using Wire = uint8_t;
  Rs232& rs232;

  Wire ToWire() const { return rs232 ? kModeRs232 : kModeMidi; }
  // Other modes are not preserved: a stored 0 reads as MIDI and goes out again as 1.
  void FromWire(Wire stored) const { rs232 = stored == kModeRs232; }
};
template <class Rs232>
CommunicationMode(Rs232&) -> CommunicationMode<Rs232>;

// The baud rate in tens of bits per second, in a 16-bit word.
template <class Baud>
struct BaudInTens {
  using Wire = uint16_t;
  Baud& baud;

  // The last digit is lost: 305 goes out as 30 and comes back as 300. The highest rate the form
  // accepts, 115200, becomes 11520 and fits the word.
  Wire ToWire() const { return static_cast<uint16_t>(baud / kBaudUnit); }
  void FromWire(Wire stored) const { baud = stored * kBaudUnit; }
};
template <class Baud>
BaudInTens(Baud&) -> BaudInTens<Baud>;

// The interpreted fields of the 89-byte message at their offsets; the bytes
// between them are not the record's.
template <class Rec, class Io>
void VisitSettings(Rec& rec, const Io& io) {
  // An offset changed here changes for reading and writing alike. One-byte fields lie 2 message
  // bytes apart (61, 63, 65), 16-bit ones 4 (47, 51, 55).
  io(7, rec.programName);
  io(39, rec.exclusiveChannel);
  // The sampler sends these three as 16-bit words; only the low byte is kept.
  io(47, StoredAs<uint16_t>(rec.simChannel));
  io(51, StoredAs<uint16_t>(rec.simKey));
  io(55, StoredAs<uint16_t>(rec.simVelocity));
  io(61, ChannelAndOmni{rec.baseChannel, rec.omni});
  io(63, rec.loudnessOnController7);
  io(65, CommunicationMode{rec.rs232Mode});
  io(77, rec.pitchWheelRange);
  io(79, BaudInTens{rec.baudRate});
}

}  // namespace

void LoadDefaults(OverallSettings& rec, uint32_t portBaud) {
  rec = OverallSettings{};
  CopyName("DEFAULT PR", rec.programName);
  rec.exclusiveChannel = 0;
  // Kept as 1 to 16, unlike exclusiveChannel and baseChannel, which are kept as 0 to 15.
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

// Takes the bytes as they come: the header, checksum and end byte are tested by
// CheckOverallSettingsMessage, not here.
int FromArray(ConstOverallSettingsMessage msg, OverallSettings& rec) {
  VisitSettings(rec, FieldDecoder{msg.data()});
  return 0;
}

int ToArray(const OverallSettings& rec, OverallSettingsMessage msg) {
  uint8_t* m = msg.data();
  PutExclusiveHeader(kFuncOverallSettings, m);
  m[5] = 0;
  m[6] = 0;
  VisitSettings(rec, FieldEncoder{m});
  // Has to follow the last field, since the checksum is computed from the bytes already in place.
  SetXorChecksum(kChecksumStart, kChecksumOffset, m);
  m[kEexOffset] = EEX;
  return 0;
}

// Gives empty text for a well-formed message, else the first mismatch as a clause. The length is
// tested first because the fixed offsets after it need all 89 bytes.
std::string CheckOverallSettingsMessage(std::span<const uint8_t> bytes) {
  if (bytes.size() != kOverallSettingsLength) {
    return "it has " + std::to_string(bytes.size()) + " bytes, not the " +
           std::to_string(kOverallSettingsLength) + " of a settings message";
  }
  if (bytes[0] != BEX || bytes[1] != kAkaiId || bytes[3] != kFuncOverallSettings ||
      bytes[4] != kModelS900) {
    return "it does not start as a settings message (F0 47 <channel> 08 40)";
  }
  if (bytes[kEexOffset] != EEX) {
    return "it does not end with F7";
  }
  // Skips F0 and F7, which have the top bit set themselves. The channel byte, which the header
  // test leaves out, and the checksum byte are covered.
  for (std::size_t i = 1; i < kEexOffset; ++i) {
    if (bytes[i] >= 0x80) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
      return "its byte " + std::to_string(i) + " is " + hex +
             ", which no settings message holds (0x80 or more)";
    }
  }
  if (XorChecksum(bytes.data(), kChecksumStart, kChecksumOffset) != bytes[kChecksumOffset]) {
    return "its checksum is wrong";
  }
  return {};
}

std::optional<FieldError> CheckOverallSettingsFields(const OverallSettingsFields& fields,
                                                     OverallSettings& rec) {
  // Entries go into a copy, so a refused one leaves `rec` untouched, and members without a form
  // field keep their values.
  OverallSettings out = rec;
  // -1 lies outside every range below, so text that is no number fails the same test as a number
  // out of range; 0 would pass as a key or a pitch wheel range.
  const auto number = [](const std::string& text) { return TextToIntDef(text, kNotANumber); };
  const auto inRange = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
  const char* const kMidiNumber = "Invalid entry. Midi number is 1-16!";

  const std::string name = TrimTrailingBlanks(fields.programName);
  if (!IsValidName(name)) {
    return FieldError{OverallSettingsField::kProgramName, "Name must be 1-10 ASCII characters!"};
  }
  // Without clearing, PIANO copied over DEFAULT PR would leave PIANOLT PR.
  out.programName.fill('\0');
  std::copy(name.begin(), name.end(), out.programName.begin());

  const int exTx = number(fields.midiExTxChannel);
  if (!inRange(exTx, 1, 16)) {
    return FieldError{OverallSettingsField::kMidiExTxChannel, kMidiNumber};
  }
  // The form counts channels from 1, the record from 0: 16 is stored as 15.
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

bool ShownOverallSettings::EditedIn(const OverallSettingsFields& current) const {
  if (current == fields) {
    return false;
  }
  // Compares values rather than text, so blanks typed after the name are no edit.
  OverallSettings checked = rec;
  if (CheckOverallSettingsFields(current, checked)) {
    return true;  // text the settings cannot hold is an edit all the same
  }
  // The name travels blank-padded: what its area holds behind its end is no
  // part of it.
  if (NameText(checked.programName) == NameText(rec.programName)) {
    // The check fills the name up with zeros, so comparing whole arrays would report an edit to a
    // blank-padded name nobody touched.
    checked.programName = rec.programName;
  }
  return !(checked == rec);
}

}  // namespace s9
