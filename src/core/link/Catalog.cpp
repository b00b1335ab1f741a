// SPDX-License-Identifier: GPL-3.0-or-later
// The catalog: the sampler's list of its samples and programs, each with the
// index under which the sampler addresses it.
//
// Reply layout: F0 47 <channel> 0B 40 <2 bytes> then 12-byte entries, each a
// kind byte ('S' sample, 'P' program), the index, and a plain blank-padded
// ten-character name (not in byte pairs), then a checksum and F7.
#include <cctype>
#include <exception>
#include <string>

#include "core/codec/S9utils.h"
#include "core/link/Frontend.h"
#include "core/link/Machine.h"
#include "core/link/Reports.h"

namespace s9 {

namespace {

constexpr std::size_t kCatalogHeaderLength = 7;
constexpr std::size_t kCatalogEntryLength = 12;
// After the entries: a checksum byte (not examined) and EEX.
constexpr std::size_t kCatalogTailLength = 2;
constexpr std::size_t kCatalogMinimumLength = kCatalogHeaderLength + kCatalogTailLength;
constexpr uint8_t kKindSample = 'S';
constexpr uint8_t kKindProgram = 'P';

std::vector<NamedIndex> NameList(const std::array<CatalogEntry, kCatalogRows>& table, int count) {
  std::vector<NamedIndex> list;
  list.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    list.push_back({std::string(NameText(table[i].name)), table[i].index});
  }
  return list;
}

}  // namespace

int Machine::GetCatalog(bool print, bool leadDelay) {
  for (int request = 1;; ++request) {
    if (!SendRequest(0, kFuncRequestCatalog, leadDelay)) {
      return kCatalogNotSent;
    }
    const int received = receive(0);
    int code = kCatalogRead;
    std::string what;
    if (received == 0) {
      code = CheckCatalogReply();
      if (code == kCatalogRead) {
        ParseCatalog(print);
        return kCatalogRead;
      }
      what = code == kCatalogBadLength
                 ? std::to_string(TempArrayLength) + " bytes, not 9 + 12 per entry"
                 : "not a catalog";
      // A reply garbled on the line, or cut short by a name byte that reads as
      // EEX, still has its rest on the way.
      DiscardUntilQuiet();
    } else if (received == -1 && !UserAbort && receivedNoise_) {
      // Something came, but no message (receive has said what and dropped
      // the rest): a reply spoiled on the line is no silent sampler.
      code = kCatalogGarbled;
      what = "not a message";
    } else if (received == -1 && !UserAbort && TempArrayLength == TempArrayCapacity) {
      code = kCatalogBadLength;
      what = "longer than any message";
      DiscardUntilQuiet();
    } else {
      return kCatalogTimeout;
    }
    // One spoilt reply is most often the line's doing: the sampler is asked
    // again, once, before the command fails.
    if (UserAbort) {
      return kCatalogTimeout;  // a stop, which the callers name as such
    }
    if (request == kCatalogRequests) {
      return code;
    }
    frontend_.LogLine("catalog reply garbled (" + what + "): asking the sampler again...");
    leadDelay = true;
  }
}

int Machine::CheckCatalogReply() const {
  if (TempArrayLength < kCatalogMinimumLength || TempArray[3] != kFuncCatalog) {
    return kCatalogGarbled;
  }
  // Names are plain bytes, one per character, so every entry is 12 bytes: a
  // reply of any other length lost bytes (a name byte that reads as EEX ends
  // it early; a MIDI line drops name bytes 0xF8 and above) or gained some,
  // and reading its entries would list fewer or shifted ones.
  if ((TempArrayLength - kCatalogMinimumLength) % kCatalogEntryLength != 0) {
    return kCatalogBadLength;
  }
  return kCatalogRead;
}

bool Machine::ParseCatalog(bool print) {
  if (CheckCatalogReply() != kCatalogRead) {
    return false;
  }
  const std::size_t entries = (TempArrayLength - kCatalogMinimumLength) / kCatalogEntryLength;
  SampleCount = 0;
  ProgramCount = 0;
  if (entries == 0) {
    frontend_.LogLine("no Samples or programs in S950!");
    return true;
  }
  for (std::size_t e = 0; e < entries; ++e) {
    const uint8_t* entry = &TempArray[kCatalogHeaderLength + kCatalogEntryLength * e];
    const std::string_view name(reinterpret_cast<const char*>(entry + 2), kNameLength);
    CatalogEntry* row = nullptr;
    if (entry[0] == kKindSample && SampleCount < kCatalogRows) {
      row = &SampleTable[SampleCount++];
    } else if (entry[0] == kKindProgram && ProgramCount < kCatalogRows) {
      row = &ProgramTable[ProgramCount++];
    }
    if (row) {
      CopyName(name, row->name);
      row->index = entry[1];
    }
  }
  if (print) {
    const auto printRows = [this](const char* title, const auto& table, int count) {
      frontend_.LogLine(title);
      for (int i = 0; i < count; ++i) {
        frontend_.LogLine(std::to_string(table[i].index) + ":\"" +
                          std::string(NameText(table[i].name)) + "\"");
      }
    };
    printRows("Programs:", ProgramTable, ProgramCount);
    printRows("Samples:", SampleTable, SampleCount);
  }
  return true;
}

int Machine::FindSampleInCatalog(std::string_view name) {
  try {
    if (GetCatalog(false, true) != 0) {
      return -1;
    }
    if (SampleCount == 0) {
      return -2;
    }
    NameArea key;
    CopyName(name, key);
    for (int i = 0; i < SampleCount; ++i) {
      if (NameText(SampleTable[i].name) == NameText(key)) {
        return SampleTable[i].index;
      }
    }
    return -3;
  } catch (const std::exception&) {
    return -1;
  }
}

int Machine::GetSampleIndex(std::string_view name) {
  const int r = FindSampleInCatalog(name);
  const std::string shown = TrimTrailingBlanks(name);
  if (r == -1) {
    frontend_.LogLine("catalog search error for: \"" + shown + "\"");
    frontend_.LogLine("check RS232 connection and/or baud-rate: " + std::to_string(Baud));
    return -1;
  }
  if (r >= 0) {
    frontend_.LogLine("found sample \"" + shown + "\" at index " + std::to_string(r));
    return r;
  }
  // No such sample: a new one will be numbered after the last.
  return r == -3 ? SampleCount : 0;
}

std::vector<NamedIndex> Machine::GetSampleNameList() const {
  return NameList(SampleTable, SampleCount);
}

std::vector<NamedIndex> Machine::GetProgramNameList() const {
  return NameList(ProgramTable, ProgramCount);
}

std::string CatalogErrorText(int code) {
  switch (code) {
    case kCatalogRead:
      return {};
    case kCatalogNotSent:
      return "Transmit timeout requesting catalog!";
    case kCatalogTimeout:
      return "Timeout receiving catalog!";
    case kCatalogGarbled:
      return "Incorrect catalog received! The sampler's reply was garbled, also when asked again: "
             "check the cable and that the baud rate is the sampler's, then try again.";
    case kCatalogBadLength:
      return "Catalog cut short or garbled: the reply holds no whole number of entries, so it "
             "would list the wrong samples and programs. A name with a byte of 0xF7 or above, "
             "or a noisy line, does this: rename such a sample or program on the sampler, or "
             "check the cable, and try again.";
    default:
      return CodeText("Not able to get catalog, check power and cables... ", code);
  }
}

void Machine::LogCatalogError(int code) {
  // "receive aborted by user!" is the line for a stop; it is no timeout.
  const bool named = code == kCatalogNotSent || code == kCatalogGarbled ||
                     code == kCatalogBadLength || (code == kCatalogTimeout && !UserAbort);
  if (!named) {
    return;
  }
  // The log writes the box's sentence in lower case.
  std::string line = CatalogErrorText(code);
  line.front() = static_cast<char>(std::tolower(static_cast<unsigned char>(line.front())));
  frontend_.LogLine(line);
}

}  // namespace s9
