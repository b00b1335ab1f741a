// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/sim/Fault.h"

#include <charconv>
#include <vector>

namespace s9 {

namespace {

// What the field after the name holds.
enum class Field {
  kNone,       // no target: name[:N]
  kPacket,     // packet number: name:K[:N]
  kRequest,    // function code or "dump": name:F[:N]
  kAckTarget,  // packet number or "header": name:K[:N]
  kCount,      // message count, no firing count: name:N
  kBytes,      // packet number and a byte count, fires once: name:K:N
};

// Ties a kind to its name and to the shape of the text after it. ParseFault and FormatFault both
// search kKinds, so one row serves both directions.
struct KindName {
  FaultKind kind;
  std::string_view name;
  Field field;
};

// Names must be unique, because ParseFault settles on the first match. A kind without a row cannot
// be parsed and formats as "unknown".
constexpr KindName kKinds[] = {
    {FaultKind::kNakPacket, "nak-packet", Field::kPacket},
    {FaultKind::kNakDumpHeader, "nak-dump-header", Field::kNone},
    {FaultKind::kNoAck, "no-ack", Field::kAckTarget},
    {FaultKind::kNoReply, "no-reply", Field::kRequest},
    {FaultKind::kBadChecksum, "bad-checksum", Field::kPacket},
    {FaultKind::kWrongFirstByte, "wrong-first-byte", Field::kRequest},
    {FaultKind::kShortProgramReply, "short-program-reply", Field::kNone},
    {FaultKind::kSilenceAfter, "silence-after", Field::kCount},
    {FaultKind::kRealtimeBytes, "realtime-bytes", Field::kNone},
    {FaultKind::kDupBytes, "dup-bytes", Field::kBytes},
    {FaultKind::kDropBytes, "drop-bytes", Field::kBytes},
};

// Largest packet number or message count accepted; far beyond any real dump.
constexpr int kMaxNumber = 1 << 24;
// Function codes travel inside an exclusive message, where data bytes stay below 0x80.
constexpr int kMaxFunctionCode = 0x7F;
// A run of bytes inside a packet, after its block number and before its checksum.
constexpr int kMaxPacketBytes = 120;

// Keeps empty pieces: "no-ack::2" gives "no-ack", "" and "2". Even an empty text gives one piece,
// so ParseFault may read parts[0] unchecked. The pieces are views and live no longer than the text
// behind them.
std::vector<std::string_view> SplitColons(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  while (true) {
    const std::size_t colon = text.find(':', pos);
    if (colon == std::string_view::npos) {
      parts.push_back(text.substr(pos));
      return parts;
    }
    parts.push_back(text.substr(pos, colon - pos));
    pos = colon + 1;
  }
}

// Accepts 0 and `most` themselves. from_chars takes no leading blank or plus sign, stops at the x
// of "12x" so that ptr misses the end, and reports an overflowing 99999999999 through ec.
std::optional<int> Number(std::string_view text, int most) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || value < 0 || value > most) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<Fault> ParseFault(std::string_view text) {
  const std::vector<std::string_view> parts = SplitColons(text);
  for (const KindName& k : kKinds) {
    if (parts[0] != k.name) {
      continue;
    }
    Fault fault{k.kind, 0, 1};
    // Index of the first piece not yet used. For "drop-bytes:3:5" the target 3 moves it to 2 and
    // the byte count 5 to 3, which equals the number of pieces, so the text is accepted.
    std::size_t next = 1;
    if (k.field != Field::kNone) {
      if (parts.size() < 2) {
        return std::nullopt;
      }
      const std::string_view t = parts[1];
      std::optional<int> target;
      // Each word counts only for its own field type; elsewhere it reaches Number and is refused.
      if (k.field == Field::kRequest && t == "dump") {
        target = kFaultDumpRequest;
      } else if (k.field == Field::kAckTarget && t == "header") {
        target = kFaultDumpHeader;
      } else {
        target = Number(t, k.field == Field::kRequest ? kMaxFunctionCode : kMaxNumber);
      }
      if (!target) {
        return std::nullopt;
      }
      fault.target = *target;
      next = 2;
    }
    if (k.field == Field::kBytes) {
      const std::optional<int> bytes =
          parts.size() == next + 1 ? Number(parts[next], kMaxPacketBytes) : std::nullopt;
      // The byte count is required and must be at least 1, whereas a firing count may be left out
      // or be 0.
      if (!bytes || *bytes == 0) {
        return std::nullopt;
      }
      fault.bytes = *bytes;
      ++next;
    } else if (k.field != Field::kCount && parts.size() == next + 1) {
      const std::optional<int> times = Number(parts[next], kMaxNumber);
      if (!times) {
        return std::nullopt;
      }
      fault.times = *times;
      ++next;
    }
    // Refuses leftover pieces. "silence-after:4:2" ends here: kCount takes no firing count, so
    // next stays 2 while there are 3 pieces.
    if (parts.size() != next) {
      return std::nullopt;
    }
    return fault;
  }
  return std::nullopt;
}

// Builds the text ParseFault reads, in its shortest form: "nak-packet:5:1" comes back as
// "nak-packet:5".
std::string FormatFault(const Fault& fault) {
  for (const KindName& k : kKinds) {
    if (k.kind != fault.kind) {
      continue;
    }
    // Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict for
    // `text += ":" + std::to_string(...)` once both are inlined.
    std::string text(k.name);
    const auto appendNumber = [&text](int value) {
      text += ':';
      text += std::to_string(value);
    };
    switch (k.field) {
      case Field::kNone:
        break;
      case Field::kRequest:
        if (fault.target == kFaultDumpRequest) {
          text += ":dump";
        } else {
          appendNumber(fault.target);
        }
        break;
      case Field::kAckTarget:
        if (fault.target == kFaultDumpHeader) {
          text += ":header";
        } else {
          appendNumber(fault.target);
        }
        break;
      case Field::kPacket:
      case Field::kCount:
        appendNumber(fault.target);
        break;
      case Field::kBytes:
        appendNumber(fault.target);
        appendNumber(fault.bytes);
        break;
    }
    // A count of 1 is what ParseFault assumes when none is given. kCount and kBytes have no place
    // for a firing count, and an extra number would make their text unreadable to ParseFault.
    if (k.field != Field::kCount && k.field != Field::kBytes && fault.times != 1) {
      appendNumber(fault.times);
    }
    return text;
  }
  return "unknown";
}

}  // namespace s9
