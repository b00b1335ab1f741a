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
#include <utility>
#include <vector>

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

}  // namespace

int Machine::GetCatalog(bool print, bool leadDelay, Catalog& catalog) {
  for (int request = 1;; ++request) {
    if (!SendRequest(0, kFuncRequestCatalog, leadDelay)) {
      return kCatalogNotSent;
    }
    const int received = receive(0);
    int code = kCatalogRead;
    std::string what;
    if (received == kReceived) {
      code = CheckCatalogReply(Received());
      if (code == kCatalogRead) {
        ParseCatalog(Received(), print, frontend_, catalog);
        return kCatalogRead;
      }
      what = code == kCatalogBadLength
                 ? std::to_string(tempArrayLength_) + " bytes, not 9 + 12 per entry"
                 : "not a catalog";
      // A reply garbled on the line, or cut short by a name byte that reads as
      // EEX, still has its rest on the way.
      DiscardUntilQuiet();
    } else if (received == kReceiveFailed && !userAbort_ && receivedNoise_) {
      // Something came, but no message (receive has said what and dropped
      // the rest): a reply spoiled on the line is no silent sampler.
      code = kCatalogGarbled;
      what = "not a message";
    } else if (received == kReceiveFailed && !userAbort_ && tempArrayLength_ == TempArrayCapacity) {
      code = kCatalogBadLength;
      what = "longer than any message";
      DiscardUntilQuiet();
    } else {
      return kCatalogTimeout;
    }
    // One spoilt reply is most often the line's doing: the sampler is asked
    // again, once, before the command fails.
    if (userAbort_) {
      return kCatalogTimeout;  // a stop, which the callers name as such
    }
    if (request == kCatalogRequests) {
      return code;
    }
    frontend_.LogLine("catalog reply garbled (" + what + "): asking the sampler again...");
    leadDelay = true;
  }
}

int CheckCatalogReply(std::span<const uint8_t> reply) {
  if (reply.size() < kCatalogMinimumLength || reply[3] != kFuncCatalog) {
    return kCatalogGarbled;
  }
  // Names are plain bytes, one per character, so every entry is 12 bytes: a
  // reply of any other length lost bytes (a name byte that reads as EEX ends
  // it early; a MIDI line drops name bytes 0xF8 and above) or gained some,
  // and reading its entries would list fewer or shifted ones.
  if ((reply.size() - kCatalogMinimumLength) % kCatalogEntryLength != 0) {
    return kCatalogBadLength;
  }
  return kCatalogRead;
}

bool ParseCatalog(std::span<const uint8_t> reply, bool print, Frontend& frontend,
                  Catalog& catalog) {
  if (CheckCatalogReply(reply) != kCatalogRead) {
    return false;
  }
  const std::size_t entries = (reply.size() - kCatalogMinimumLength) / kCatalogEntryLength;
  Catalog read;
  if (entries == 0) {
    frontend.LogLine("no Samples or programs in S950!");
    catalog = std::move(read);
    return true;
  }
  for (std::size_t e = 0; e < entries; ++e) {
    const uint8_t* entry = &reply[kCatalogHeaderLength + kCatalogEntryLength * e];
    const std::string_view name(reinterpret_cast<const char*>(entry + 2), kNameLength);
    std::vector<NamedIndex>* list = nullptr;
    if (entry[0] == kKindSample) {
      list = &read.samples;
    } else if (entry[0] == kKindProgram) {
      list = &read.programs;
    }
    if (list && list->size() < kCatalogRows) {
      NameArea area;
      CopyName(name, area);
      list->push_back({std::string(NameText(area)), entry[1]});
    }
  }
  if (print) {
    const auto printRows = [&frontend](const char* title, const std::vector<NamedIndex>& list) {
      frontend.LogLine(title);
      for (const NamedIndex& row : list) {
        frontend.LogLine(std::to_string(row.index) + ":\"" + row.name + "\"");
      }
    };
    printRows("Programs:", read.programs);
    printRows("Samples:", read.samples);
  }
  catalog = std::move(read);
  return true;
}

int Machine::FindSampleInCatalog(std::string_view name, Catalog* read) {
  try {
    Catalog catalog;
    if (GetCatalog(false, true, catalog) != 0) {
      return kSampleSearchNoCatalog;
    }
    const Catalog& held = read ? (*read = std::move(catalog)) : catalog;
    if (held.samples.empty()) {
      return kSampleSearchNoSamples;
    }
    NameArea key;
    CopyName(name, key);
    for (const NamedIndex& sample : held.samples) {
      if (sample.name == NameText(key)) {
        return sample.index;
      }
    }
    return kSampleSearchNotFound;
  } catch (const std::exception&) {
    return kSampleSearchNoCatalog;
  }
}

int Machine::GetSampleIndex(std::string_view name, Catalog* read) {
  Catalog catalog;
  const int r = FindSampleInCatalog(name, &catalog);
  const std::string shown = TrimTrailingBlanks(name);
  if (read) {
    *read = catalog;
  }
  if (r == kSampleSearchNoCatalog) {
    frontend_.LogLine("catalog search error for: \"" + shown + "\"");
    frontend_.LogLine("check RS232 connection and/or baud-rate: " + std::to_string(baud_));
    return -1;
  }
  if (r >= 0) {
    frontend_.LogLine("found sample \"" + shown + "\" at index " + std::to_string(r));
    return r;
  }
  // No such sample: a new one will be numbered after the last.
  return r == kSampleSearchNotFound ? static_cast<int>(catalog.samples.size()) : 0;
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
                     code == kCatalogBadLength || (code == kCatalogTimeout && !userAbort_);
  if (!named) {
    return;
  }
  // The log writes the box's sentence in lower case.
  std::string line = CatalogErrorText(code);
  line.front() = static_cast<char>(std::tolower(static_cast<unsigned char>(line.front())));
  frontend_.LogLine(line);
}

}  // namespace s9
