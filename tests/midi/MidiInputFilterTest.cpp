// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/MidiInputFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace s9::midi {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes FilterAll(Bytes bytes, const std::vector<std::size_t>& cuts = {}) {
  MidiInputFilter filter;
  Bytes out;
  std::size_t from = 0;
  std::vector<std::size_t> ends = cuts;
  ends.push_back(bytes.size());
  for (const std::size_t end : ends) {
    Bytes chunk(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                bytes.begin() + static_cast<std::ptrdiff_t>(end));
    chunk.resize(filter.Filter(chunk));
    out.insert(out.end(), chunk.begin(), chunk.end());
    from = end;
  }
  return out;
}

struct Case {
  std::string name;
  Bytes in;
  Bytes out;
};

// Every case also holds when the bytes come in chunks split anywhere.
const Case kCases[] = {
    {"RealTimeAnywhere",
     {0xF8, 0xF0, 0x47, 0xFE, 0x00, 0xFA, 0xF7, 0xFF},
     {0xF0, 0x47, 0x00, 0xF7}},
    // A dump is one exclusive message from its header to the final EEX: its
    // blocks pass, real-time bytes among them do not.
    {"InsideADump",
     {0xF0, 0x7E, 0x00, 0x01, 0x05, 0xF8, 0x10, 0x20, 0xFE, 0x30, 0xF7},
     {0xF0, 0x7E, 0x00, 0x01, 0x05, 0x10, 0x20, 0x30, 0xF7}},
    {"ChannelMessageBetweenMessages",
     {0xF0, 0x01, 0xF7, 0x90, 0x3C, 0x40, 0xF0, 0x02, 0xF7},
     {0xF0, 0x01, 0xF7, 0xF0, 0x02, 0xF7}},
    {"RunningStatusDroppedWhole",
     {0x90, 0x3C, 0x40, 0x3C, 0x00, 0x3E, 0x40, 0xF0, 0x02, 0xF7},
     {0xF0, 0x02, 0xF7}},
    {"OneDataByteMessages", {0xC0, 0x05, 0xD1, 0x7F, 0x06, 0xF0, 0x03, 0xF7}, {0xF0, 0x03, 0xF7}},
    {"SystemCommon",
     {0xF2, 0x01, 0x02, 0xF1, 0x03, 0xF6, 0xF3, 0x04, 0xF0, 0x05, 0xF7},
     {0xF0, 0x05, 0xF7}},
    // After an exclusive message no running status is left: a bare data byte
    // is the sampler's (the link judges it).
    {"ExclusiveEndsRunningStatus",
     {0x90, 0x3C, 0x40, 0xF0, 0x01, 0xF7, 0x3C},
     {0xF0, 0x01, 0xF7, 0x3C}},
    {"SystemCommonEndsRunningStatus", {0x90, 0x3C, 0x40, 0xF6, 0x3C}, {0x3C}},
    // A status byte inside an exclusive message is damage to the sampler's
    // message, which the link's checks see; it is not dropped as other gear's.
    {"StatusInsideExclusivePasses", {0xF0, 0x7E, 0x90, 0x01, 0xF7}, {0xF0, 0x7E, 0x90, 0x01, 0xF7}},
    {"StrayBytesPass", {0x01, 0x02, 0xF7, 0x03}, {0x01, 0x02, 0xF7, 0x03}},
};

TEST(MidiInputFilter, KeepsTheSamplersBytesInEveryChunking) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FilterAll(c.in), c.out);
    for (std::size_t cut = 0; cut <= c.in.size(); ++cut) {
      EXPECT_EQ(FilterAll(c.in, {cut}), c.out) << "split at " << cut;
    }
    std::vector<std::size_t> everyByte;
    for (std::size_t i = 1; i < c.in.size(); ++i) {
      everyByte.push_back(i);
    }
    EXPECT_EQ(FilterAll(c.in, everyByte), c.out) << "byte by byte";
  }
}

TEST(MidiInputFilter, ResetForgetsAnOpenExclusiveMessage) {
  MidiInputFilter filter;
  Bytes open = {0xF0, 0x7E};
  EXPECT_EQ(filter.Filter(open), 2u);
  filter.Reset();
  // A line opened afresh is outside any message: a channel message is other gear's.
  Bytes after = {0x90, 0x3C, 0x40};
  EXPECT_EQ(filter.Filter(after), 0u);
}

}  // namespace
}  // namespace s9::midi
