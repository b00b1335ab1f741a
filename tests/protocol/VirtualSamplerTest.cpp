// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual S950 at the byte level: what it answers to each message, how it
// stores what the computer sends, the faults it commits on request, and the
// simulated port that carries its bytes on virtual time.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/codec/S9utils.h"
#include "core/link/Protocol.h"
#include "core/program/Program.h"
#include "core/sample/SampParms.h"
#include "core/settings/OverallSettings.h"
#include "core/sim/Fault.h"
#include "core/sim/SimulatedPort.h"
#include "core/sim/VirtualSampler.h"
#include "support/Bytes.h"
#include "support/Records.h"

namespace s9 {
namespace {

using test::Hex;
using test::Slice;
using Bytes = std::vector<uint8_t>;

// --- Messages as the computer writes them ---------------------------------------

Bytes Request(uint8_t function, uint8_t index = 0) {
  // Eight bytes with the function at byte 3 and the number it applies to at byte 5. Functions that
  // concern no particular sample or program, such as the catalog request, leave `index` at 0.
  return {BEX, kAkaiId, 0x00, function, kModelS900, index, 0x00, EEX};
}

Bytes Handshake(uint8_t code) {
  return {BEX, kNonRealTime, code, EEX};
}

Bytes DumpRequest(int number) {
  return {BEX,
          kNonRealTime,
          0x00,
          static_cast<uint8_t>(number & 0xFF),
          static_cast<uint8_t>(number >> 8),
          EEX};
}

// The defaults describe an empty 12-bit sample without a loop, so a test names just the fields it
// cares about. Designated initializers must follow the order of declaration, so reordering these
// fields breaks the calls that set several of them.
struct DumpHeaderFields {
  int number = 0;
  // Has to stay 12 for dumps whose packets come from Packet12, which packs that width and no
  // other.
  uint8_t bits = 12;
  uint32_t period = 31746;  // 31500 Hz
  uint32_t length = 0;
  uint32_t loopStart = 0;
  uint32_t loopEnd = 0;
  uint8_t loopType = 0;
};

// The result does not end in EEX: a dump is one long message whose closing EEX follows the last
// data packet, and the tests send that byte separately. Without it the sampler goes on waiting for
// packets.
Bytes ComputerDumpHeader(const DumpHeaderFields& f) {
  Bytes h(kDumpHeaderLength, 0);
  h[0] = BEX;
  h[1] = kNonRealTime;
  h[2] = 0x01;
  // The number is split into 7-bit halves, low half first, because data bytes inside a message
  // must stay below 0x80.
  h[3] = f.number & 0x7F;
  h[4] = (f.number >> 7) & 0x7F;
  h[5] = f.bits;
  // Each 21-bit value takes three bytes, which is why the offsets run 6, 9, 12, 15 and the loop
  // type lands at 18. The largest value that fits is 2097151.
  Encode21(f.period, &h[6]);
  Encode21(f.length, &h[9]);
  Encode21(f.loopStart, &h[12]);
  Encode21(f.loopEnd, &h[15]);
  h[18] = f.loopType;
  return h;
}

// 12-bit words as offset binary in two bytes: bits 11..5, then bits 4..0
// left-aligned. Words past the end of `words` are silence.
Bytes Packet12(int k, const std::vector<int16_t>& words) {
  // Layout: byte 0 is the block number, bytes 1 to 120 hold 60 words of two bytes, and byte 121 is
  // the checksum over the data bytes alone, without the block number.
  Bytes p(kDataPacketLength, 0);
  p[0] = static_cast<uint8_t>(k & 0x7F);
  for (std::size_t i = 0; i < 60; ++i) {
    // Packet k starts at word 60 * k. With 100 words, packet 1 carries words 60 to 99 and then 20
    // words of silence.
    const std::size_t index = static_cast<std::size_t>(k) * 60 + i;
    const int word = index < words.size() ? words[index] : 0;
    // Adding 2048 moves -2048..2047 to 0..4095. The word 2047 becomes 4095 and packs as 7F 7C;
    // silence becomes 2048 and packs as 40 00, so padding is not zero bytes.
    const unsigned u = static_cast<unsigned>(word + 2048);
    p[1 + 2 * i] = static_cast<uint8_t>(u >> 5);
    p[2 + 2 * i] = static_cast<uint8_t>((u & 0x1F) << 2);
  }
  p[121] = XorChecksum(p.data(), 1, 121);
  return p;
}

// Inverse of the packing in Packet12: 7F 7C gives (127 << 5) | 31 = 4095, less 2048 is 2047.
int16_t Word12(const uint8_t* raw) {
  return static_cast<int16_t>(((raw[0] << 5) | (raw[1] >> 2)) - 2048);
}

// The sampler answers within Receive, so the reply can be collected at once. TakeOutput empties
// everything pending, so an earlier reply left unread would come out in front of this one; tests
// that call Receive directly drain it first where that matters.
Bytes Exchange(VirtualSampler& s, const Bytes& in) {
  s.Receive(in);
  return s.TakeOutput();
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) {
    out.insert(out.end(), p.begin(), p.end());
  }
  return out;
}

Bytes Text(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// A ramp across the whole 12-bit range, with both extremes and zero in it.
std::vector<int16_t> Ramp12(std::size_t n) {
  std::vector<int16_t> words(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Needs n of at least 2, since n - 1 is the divisor. The division truncates: with n = 100,
    // word 1 is -2048 + 4095 / 99 = -2048 + 41 = -2007, and word 99 is exactly 2047.
    words[i] = static_cast<int16_t>(-2048 + static_cast<int>((i * 4095) / (n - 1)));
  }
  return words;
}

// A record with a distinct value in every field, its points within a sample
// of 100 words.
SampParms EveryFieldSet(const char* name) {
  SampParms p = test::SampParmsWithEveryField(name);
  p.end = 99;
  p.loopLength = 30;
  return p;
}

// Each keygroup gets its own lower key, 24, 25 and so on, so a keygroup lost, repeated or out of
// order changes the bytes that the tests compare.
std::vector<Keygroup> Keygroups(int count, const char* sample) {
  std::vector<Keygroup> kgs(count);
  for (int k = 0; k < count; ++k) {
    KeygroupLoadDefaults(kgs[k]);
    kgs[k].lowerKey = static_cast<uint8_t>(24 + k);
    CopyName(sample, kgs[k].softName);
  }
  return kgs;
}

// The same count goes into the header, the keygroup list and the buffer size, which must agree for
// the message to be accepted. Equal arguments give equal bytes, so tests compare a reply against a
// second call of this function.
Bytes ProgramMessage(const char* name, int keygroups, int number) {
  ProgramHeader h;
  HeaderLoadDefaults(h, keygroups);
  CopyName(name, h.name);
  Bytes msg(ProgramMessageLength(keygroups));
  BuildProgramMessage(h, Keygroups(keygroups, "KICK"), number, msg);
  return msg;
}

// --- Catalog --------------------------------------------------------------------

TEST(VirtualSamplerCatalog, ListsProgramsThenSamplesWithBlankPaddedPlainNames) {
  VirtualSampler s;
  SampParms kick;
  CopyName("KICK", kick.name);
  SampParms ten;
  CopyName("ABCDEFGHIJ", ten.name);
  ASSERT_EQ(s.AddSample(kick, {1, 2}), 0);
  ASSERT_EQ(s.AddSample(ten, {3}), 1);
  ProgramHeader h;
  HeaderLoadDefaults(h, 1);
  CopyName("PROG 1", h.name);
  // The program is added after the samples, so its place at the head of the reply shows that the
  // order comes from the kind of entry and not from the order of adding.
  ASSERT_TRUE(s.SetProgram(3, h, Keygroups(1, "KICK")));

  const Bytes reply = Exchange(s, Request(kFuncRequestCatalog));

  // One entry takes 12 bytes: the kind letter, the number, and ten characters of name filled up
  // with blanks. "ABCDEFGHIJ" uses all ten and gets no blank or terminator.
  const Bytes entries = Cat({Text("P"),
                             {3},
                             Text("PROG 1    "),
                             Text("S"),
                             {0},
                             Text("KICK      "),
                             Text("S"),
                             {1},
                             Text("ABCDEFGHIJ")});
  // The 9 extra bytes are the 7 of the message head, the checksum and the EEX.
  ASSERT_EQ(reply.size(), 9 + entries.size());
  EXPECT_EQ(Slice(reply.data(), 7), Hex("F0 47 00 0B 40 00 00"));
  EXPECT_EQ(Bytes(reply.begin() + 7, reply.end() - 2), entries);
  // The checksum covers the entries alone, from byte 7 up to but not including itself.
  EXPECT_EQ(reply[reply.size() - 2], XorChecksum(reply.data(), 7, reply.size() - 2) & 0x7F);
  EXPECT_EQ(reply.back(), EEX);
}

TEST(VirtualSamplerCatalog, EmptyMachineAnswersNineBytes) {
  VirtualSampler s;
  // With no entries the checksum runs over nothing and is 0, the next to last byte here.
  EXPECT_EQ(Exchange(s, Request(kFuncRequestCatalog)), Hex("F0 47 00 0B 40 00 00 00 F7"));
}

TEST(VirtualSamplerCatalog, DemoContentListsTwoProgramsAndThreeSamples) {
  VirtualSampler s = VirtualSampler::WithDemoContent();
  const Bytes reply = Exchange(s, Request(kFuncRequestCatalog));
  ASSERT_EQ(reply.size(), 9 + 5 * 12u);
  std::string kinds;
  for (std::size_t e = 0; e < 5; ++e) {
    // Entries start at byte 7 and are 12 bytes apart, so this picks the kind letter of each.
    kinds += static_cast<char>(reply[7 + 12 * e]);
  }
  EXPECT_EQ(kinds, "PPSSS");

  // Indexed by sample number: the demo samples cover the three replay modes in this order.
  const char modes[] = {kLoopOneShot, kLoopLooping, kLoopAlternating};
  for (int n = 0; n < 3; ++n) {
    const VirtualSampler::Sample* sample = s.FindSample(n);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->parms.loopingMode, modes[n]);
    EXPECT_EQ(sample->parms.bitsPerWord, 12);
    EXPECT_EQ(sample->parms.length, sample->words.size());
    // Together with the next check this keeps the loop inside the sample: loopLength <= end <
    // length, so end - loopLength cannot wrap below zero.
    EXPECT_LE(sample->parms.loopLength, sample->parms.end);
    EXPECT_LT(sample->parms.end, sample->parms.length);
    for (int16_t w : sample->words) {
      ASSERT_GE(w, -2048);
      ASSERT_LE(w, 2047);
    }
  }
}

// --- Sample headers -------------------------------------------------------------

TEST(VirtualSamplerHeader, RequestAndWriteBackKeepEveryField) {
  VirtualSampler s;
  const std::vector<int16_t> words = Ramp12(100);
  ASSERT_EQ(s.AddSample(EveryFieldSet("LOOP ME"), words), 0);
  // A copy, not a reference, because the header written further down changes the record inside the
  // sampler.
  const SampParms stored = s.FindSample(0)->parms;
  EXPECT_EQ(stored.length, 100u);
  EXPECT_EQ(stored.bitsPerWord, 12);
  EXPECT_EQ(stored.period, 45351u);  // 1e9 / 22050, the integer part

  SampParms expected = stored;
  std::array<uint8_t, kSampleHeaderLength> msg{};
  SampParmsToArray(expected, 0, msg);
  EXPECT_EQ(Exchange(s, Request(kFuncRequestSampleHeader, 0)), Bytes(msg.begin(), msg.end()));

  // The computer renames and edits the sample with a function 10 header.
  SampParms edited = EveryFieldSet("RENAMED");
  edited.length = 100;
  edited.pitch = 1000;
  edited.undefinedDD_27 = 0x01020304;
  edited.reservedDB_61 = 0x5A;
  edited.flags = 0;
  edited.loopingMode = kLoopAlternating;
  std::array<uint8_t, kSampleHeaderLength> write{};
  SampParmsToArray(edited, 0, write);
  // A header write gets no answer, neither when it is stored, as here, nor when it is ignored.
  EXPECT_TRUE(Exchange(s, Bytes(write.begin(), write.end())).empty());

  const VirtualSampler::Sample* after = s.FindSample(0);
  // The expected record is what was sent, except for the fields that a header write must leave
  // alone. They belong to the stored words, which the write does not touch either.
  SampParms want = edited;
  want.period = stored.period;  // only a dump sets these two
  want.bitsPerWord = stored.bitsPerWord;
  EXPECT_EQ(NameText(after->parms.name), "RENAMED");
  // The name has just been checked as text. Copying it here keeps the comparison of the whole
  // record independent of how the characters after the text are filled.
  want.name = after->parms.name;
  EXPECT_EQ(after->parms, want);
  EXPECT_EQ(after->words, words);

  // The header reads back as it was written.
  EXPECT_EQ(Exchange(s, Request(kFuncRequestSampleHeader, 0)), Bytes(write.begin(), write.end()));
}

TEST(VirtualSamplerHeader, IgnoresHeadersItCannotUseAndRequestsForMissingSamples) {
  VirtualSampler s;
  ASSERT_EQ(s.AddSample(EveryFieldSet("KEEP"), Ramp12(10)), 0);
  const SampParms before = s.FindSample(0)->parms;

  SampParms other = EveryFieldSet("OTHER");
  std::array<uint8_t, kSampleHeaderLength> msg{};
  SampParmsToArray(other, 0, msg);
  Bytes badChecksum(msg.begin(), msg.end());
  // One flipped bit leaves the length and the framing intact, so the checksum is the one thing
  // that can give this message away.
  badChecksum[127] ^= 0x01;
  // One byte too short but still closed by an EEX, so it arrives as a complete message and has to
  // be refused for its length.
  Bytes shortHeader(msg.begin(), msg.end() - 2);
  shortHeader.push_back(EEX);
  // A well-formed header for number 5, which the sampler does not hold. It must not create a
  // sample: that happens through a dump.
  SampParmsToArray(other, 5, msg);
  const Bytes unknownNumber(msg.begin(), msg.end());

  for (const Bytes& m : {badChecksum, shortHeader, unknownNumber}) {
    EXPECT_TRUE(Exchange(s, m).empty());
  }
  EXPECT_EQ(s.FindSample(0)->parms, before);
  EXPECT_EQ(s.FindSample(5), nullptr);
  EXPECT_TRUE(Exchange(s, Request(kFuncRequestSampleHeader, 5)).empty());
}

// --- Sample dump to the computer --------------------------------------------------

TEST(VirtualSamplerDumpOut, HundredWordsComeAsHeaderAndTwoPacketsOnePerAck) {
  VirtualSampler s;
  SampParms p = EveryFieldSet("RAMP");
  p.end = 90;
  p.loopLength = 40;
  p.loopingMode = kLoopAlternating;
  const std::vector<int16_t> words = Ramp12(100);
  ASSERT_EQ(s.AddSample(p, words), 0);

  // The request brings the header alone. Each ACK then releases one packet, so a 100-word sample
  // needs three: one for the header and one for each of its two packets.
  const Bytes header = Exchange(s, DumpRequest(0));
  ASSERT_EQ(header.size(), kDumpHeaderLength);
  EXPECT_EQ(Slice(header.data(), 6), Hex("F0 7E 01 00 00 0C"));
  EXPECT_EQ(Decode21(&header[6]), 45351u);  // period
  EXPECT_EQ(Decode21(&header[9]), 100u);    // length
  EXPECT_EQ(Decode21(&header[12]), 50u);    // loop start: end - loopLength
  EXPECT_EQ(Decode21(&header[15]), 90u);    // loop end
  EXPECT_EQ(header[18], 1);                 // alternating
  EXPECT_TRUE(s.DumpInProgress());

  std::vector<int16_t> received;
  for (int k = 0; k < 2; ++k) {
    const Bytes packet = Exchange(s, Handshake(ACK));
    ASSERT_EQ(packet.size(), kDataPacketLength) << "packet " << k;
    EXPECT_EQ(packet[0], k);
    EXPECT_EQ(packet[121], XorChecksum(packet.data(), 1, 121));
    for (std::size_t i = 0; i < 60; ++i) {
      received.push_back(Word12(&packet[1 + 2 * i]));
    }
  }
  // The ACK of the last packet ends the dump; nothing more comes.
  EXPECT_TRUE(Exchange(s, Handshake(ACK)).empty());
  EXPECT_FALSE(s.DumpInProgress());

  ASSERT_EQ(received.size(), 120u);
  EXPECT_EQ(std::vector<int16_t>(received.begin(), received.begin() + 100), words);
  // The second packet has room for 60 words but 40 remain, so 20 words of silence follow. They
  // must decode to 0, not to the -2048 that zero bytes would give.
  EXPECT_EQ(std::vector<int16_t>(received.begin() + 100, received.end()),
            std::vector<int16_t>(20, 0));
}

TEST(VirtualSamplerDumpOut, BlockNumbersRunModulo128) {
  VirtualSampler s;
  // 7800 words fill exactly 130 packets, enough to run past block number 127. The record passed in
  // is a default one: the dump's length follows the words given to AddSample.
  ASSERT_EQ(s.AddSample(SampParms{}, std::vector<int16_t>(130 * 60, 7)), 0);
  s.Receive(DumpRequest(0));
  s.TakeOutput();
  std::vector<int> blocks;
  while (true) {
    const Bytes packet = Exchange(s, Handshake(ACK));
    if (packet.empty()) {
      break;
    }
    blocks.push_back(packet[0]);
  }
  ASSERT_EQ(blocks.size(), 130u);
  EXPECT_EQ(blocks[127], 127);
  // The block number is a 7-bit data byte, so packet 128 is numbered 0 again. A receiver has to
  // count the packets itself to know where it is in a long sample.
  EXPECT_EQ(blocks[128], 0);
  EXPECT_EQ(blocks[129], 1);
}

TEST(VirtualSamplerDumpOut, NakRepeatsAndAsdOrAnyRequestEndsTheDump) {
  VirtualSampler s;
  // 300 words make five packets, so the dump still has some to send when it is broken off below.
  // The silent ACKs therefore show that it was ended and had not simply run out.
  ASSERT_EQ(s.AddSample(SampParms{}, Ramp12(300)), 0);
  const Bytes header = Exchange(s, DumpRequest(0));
  // A NAK repeats whatever was sent last and does not advance: the header before the first ACK, a
  // packet after it.
  EXPECT_EQ(Exchange(s, Handshake(NAK)), header);
  const Bytes first = Exchange(s, Handshake(ACK));
  EXPECT_EQ(Exchange(s, Handshake(NAK)), first);
  // PSD gets no answer but keeps the dump and its position, so the ACK that follows brings packet
  // 1.
  EXPECT_TRUE(Exchange(s, Handshake(PSD)).empty());
  EXPECT_EQ(Exchange(s, Handshake(ACK))[0], 1);

  EXPECT_TRUE(Exchange(s, Handshake(ASD)).empty());
  EXPECT_TRUE(Exchange(s, Handshake(ACK)).empty());

  // A second dump, taken as far as its first packet, shows that a request ends it as ASD did.
  // Function 6 has no reply of its own, so the output stays empty for both messages.
  s.Receive(DumpRequest(0));
  s.Receive(Handshake(ACK));
  s.TakeOutput();
  EXPECT_TRUE(Exchange(s, Request(kFuncSampleTransferEnd)).empty());
  EXPECT_TRUE(Exchange(s, Handshake(ACK)).empty());
}

TEST(VirtualSamplerDumpOut, DumpRequestForMissingSampleIsUnanswered) {
  VirtualSampler s;
  EXPECT_TRUE(Exchange(s, DumpRequest(0)).empty());
  // The unanswered request must not leave a dump open either: an ACK finds nothing to send.
  EXPECT_TRUE(Exchange(s, Handshake(ACK)).empty());
}

// Word packing for each width the dump carries: raw bytes of one word, and
// the way back through a dump received from the computer.
struct PackingCase {
  uint16_t bits;
  // Signed, centred on zero, whatever the width. Packing adds half the range: for 14 bits, 1
  // becomes 8193, which splits into 0x40 and 0x01.
  int16_t word;
  const char* raw;
  // A packet has 120 data bytes. Words of up to 14 bits fit in two 7-bit bytes, giving 60 a
  // packet; 16-bit words need three, giving 40.
  std::size_t wordsPerPacket;
};

// GoogleTest finds this function through the argument's type and uses it in failure messages in
// place of a dump of the struct's bytes.
void PrintTo(const PackingCase& c, std::ostream* os) {
  *os << c.bits << " bits, word " << c.word;
}

// GoogleTest accepts only letters, digits and underscores in these names, so the sign is spelled
// out: -2048 at 12 bits gives Bits12Minus2048. Negating an int16_t is done in int, so -32768
// becomes 32768 without overflow.
std::string PackingName(const testing::TestParamInfo<PackingCase>& info) {
  const PackingCase& c = info.param;
  return "Bits" + std::to_string(c.bits) + (c.word < 0 ? "Minus" : "Plus") +
         std::to_string(c.word < 0 ? -c.word : c.word);
}

class VirtualSamplerPacking : public testing::TestWithParam<PackingCase> {};

TEST_P(VirtualSamplerPacking, WordsPackMostSignificantFirstAsOffsetBinary) {
  const PackingCase& c = GetParam();
  const Bytes raw = Hex(c.raw);
  VirtualSampler s;
  SampParms p;
  p.bitsPerWord = c.bits;
  // One word more than a packet holds, which forces a second packet. The tested word stands first
  // in both, so a wrong number of words per packet shows up as a shifted word in the second.
  std::vector<int16_t> words(c.wordsPerPacket + 1, 0);
  words[0] = c.word;
  words[c.wordsPerPacket] = c.word;  // first word of the second packet
  ASSERT_EQ(s.AddSample(p, words), 0);

  Bytes dump = Exchange(s, DumpRequest(0));
  EXPECT_EQ(dump[5], c.bits);
  const Bytes first = Exchange(s, Handshake(ACK));
  const Bytes second = Exchange(s, Handshake(ACK));
  ASSERT_EQ(first.size(), kDataPacketLength);
  ASSERT_EQ(second.size(), kDataPacketLength);
  EXPECT_EQ(Slice(&first[1], raw.size()), raw);
  EXPECT_EQ(Slice(&second[1], raw.size()), raw);

  // The same dump sent back by the computer gives the same words.
  VirtualSampler back;
  // The whole dump goes in as one block of bytes, and the sampler has to find the packets by their
  // length alone. It acknowledges the header and both packets; the closing EEX gets no answer.
  const Bytes acks = Exchange(back, Cat({dump, first, second, Bytes{EEX}}));
  EXPECT_EQ(acks, Cat({Handshake(ACK), Handshake(ACK), Handshake(ACK)}));
  ASSERT_NE(back.FindSample(0), nullptr);
  // The second packet is nearly all padding. Comparing whole vectors also proves that the length
  // from the header cuts it off: 61 words come back at 60 words a packet, not 120.
  EXPECT_EQ(back.FindSample(0)->words, words);
  EXPECT_EQ(back.FindSample(0)->parms.bitsPerWord, c.bits);
}

INSTANTIATE_TEST_SUITE_P(
    Widths, VirtualSamplerPacking,
    testing::Values(PackingCase{12, 2047, "7F 7C", 60}, PackingCase{12, -2048, "00 00", 60},
                    PackingCase{12, 0, "40 00", 60}, PackingCase{12, -1, "3F 7C", 60},
                    PackingCase{14, 8191, "7F 7F", 60}, PackingCase{14, 1, "40 01", 60},
                    PackingCase{8, 127, "7F 40", 60}, PackingCase{16, -1, "3F 7F 60", 40},
                    PackingCase{16, -32768, "00 00 00", 40}),
    PackingName);

// A sample's replay mode goes in the dump header as its loop type and comes
// back from it: the header says only forward (0) or alternating (1), so a
// forward type without a loop comes back as one-shot, with one as looping.
TEST(VirtualSamplerDumpOut, TheLoopTypeCarriesTheReplayModeThereAndBack) {
  // `mode` and `loopLength` go into the source sample, `type` is byte 18 of its dump header, and
  // `back` is the mode of the sample made from that dump. A one-shot sample with a loop length of
  // 40 therefore comes back as looping, and a mode unknown to the sampler travels as a forward
  // type.
  const struct {
    char mode;
    uint32_t loopLength;
    uint8_t type;
    char back;
  } cases[] = {
      {kLoopOneShot, 0, 0, kLoopOneShot},
      {kLoopLooping, 40, 0, kLoopLooping},
      {kLoopAlternating, 40, 1, kLoopAlternating},
      {kLoopAlternating, 0, 1, kLoopAlternating},
      {kLoopOneShot, 40, 0, kLoopLooping},
      {'X', 40, 0, kLoopLooping},
      {'X', 0, 0, kLoopOneShot},
  };
  for (const auto& c : cases) {
    VirtualSampler s;
    SampParms p = EveryFieldSet("MODE");
    p.end = 90;
    p.loopLength = c.loopLength;
    p.loopingMode = c.mode;
    ASSERT_EQ(s.AddSample(p, Ramp12(100)), 0);
    // The loop length is not sent as such: with an end of 90 and a length of 40 the header says 50
    // to 90, and the receiving side takes the difference again.
    const Bytes dump = Exchange(s, DumpRequest(0));
    ASSERT_EQ(dump.size(), kDumpHeaderLength);
    EXPECT_EQ(dump[18], c.type) << c.mode << c.loopLength;
    const Bytes first = Exchange(s, Handshake(ACK));
    const Bytes second = Exchange(s, Handshake(ACK));
    VirtualSampler back;
    Exchange(back, Cat({dump, first, second, Bytes{EEX}}));
    ASSERT_NE(back.FindSample(0), nullptr);
    EXPECT_EQ(back.FindSample(0)->parms.loopingMode, c.back) << c.mode << c.loopLength;
  }
}

// --- Sample dump from the computer -------------------------------------------------

class VirtualSamplerDumpIn : public testing::Test {
 protected:
  // Numbers 0 and 1 are taken, so the lowest free number in these tests is 2. Tests that run
  // several cases replace the sampler and call this again by hand, since GoogleTest calls it once
  // per test.
  void SetUp() override {
    ASSERT_EQ(s.AddSample(EveryFieldSet("ZERO"), Ramp12(10)), 0);
    ASSERT_EQ(s.AddSample(EveryFieldSet("ONE"), Ramp12(10)), 1);
  }

  // The computer's side of a good dump: function 5, the dump header, the
  // packets, the lone EEX. Returns what the sampler answered.
  Bytes SendDump(const DumpHeaderFields& f, const std::vector<int16_t>& words) {
    Bytes answers = Exchange(s, Request(kFuncSampleTransferStart));
    answers = Cat({answers, Exchange(s, ComputerDumpHeader(f))});
    // Rounds up to whole packets: 100 words give k = 0 and 1, 120 words also two, and an empty
    // vector none.
    for (int k = 0; k * 60 < static_cast<int>(words.size()); ++k) {
      answers = Cat({answers, Exchange(s, Packet12(k, words))});
    }
    return Cat({answers, Exchange(s, {EEX})});
  }

  VirtualSampler s;
};

TEST_F(VirtualSamplerDumpIn, DumpIsAcknowledgedStoredAndNamedByItsNumber) {
  const std::vector<int16_t> words = Ramp12(100);
  const Bytes answers =
      SendDump({.number = 2, .length = 100, .loopStart = 20, .loopEnd = 99}, words);
  // One ACK for the header and one for each of the two packets. Function 5 and the closing EEX add
  // nothing.
  EXPECT_EQ(answers, Cat({Handshake(ACK), Handshake(ACK), Handshake(ACK)}));

  const VirtualSampler::Sample* got = s.FindSample(2);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->words, words);
  EXPECT_EQ(NameText(got->parms.name), "02");
  EXPECT_EQ(got->parms.length, 100u);
  EXPECT_EQ(got->parms.bitsPerWord, 12);
  EXPECT_EQ(got->parms.period, 31746u);
  // Worked out from the period in nanoseconds: 1e9 / 31746 is 31500 in whole hertz.
  EXPECT_EQ(got->parms.frequency, 31500);
  EXPECT_EQ(got->parms.end, 99u);
  // The header gives positions and the record keeps a length: 99 - 20 = 79. A loop longer than 0
  // with loop type 0 is what makes the sample a looping one.
  EXPECT_EQ(got->parms.loopLength, 79u);
  EXPECT_EQ(got->parms.loopingMode, kLoopLooping);

  // The computer finds it in the catalog under "02" and names it.
  const Bytes catalog = Exchange(s, Request(kFuncRequestCatalog));
  // Third entry of the catalog, after samples 0 and 1. A dump carries no name, so the sampler uses
  // its own number as two digits, and the computer has to look here to learn where the dump went.
  EXPECT_EQ(Slice(&catalog[7 + 2 * 12], 12), Cat({Text("S"), {2}, Text("02        ")}));
  SampParms named = EveryFieldSet("PIANO");
  named.length = 100;
  std::array<uint8_t, kSampleHeaderLength> header{};
  SampParmsToArray(named, 2, header);
  s.Receive(header);
  EXPECT_EQ(NameText(s.FindSample(2)->parms.name), "PIANO");
  EXPECT_EQ(s.FindSample(2)->words, words);
}

TEST_F(VirtualSamplerDumpIn, SampleGoesToAnExistingNumberOrElseTheLowestFreeOne) {
  // Number 1 is held and is overwritten. Number 7 is not, so the dump goes to 2, the lowest free
  // one, and nothing is left at 7. The name follows the number it was stored under, not the one in
  // the header.
  struct Case {
    int headerNumber;
    int storedAs;
    const char* name;
  } cases[] = {{1, 1, "01"}, {7, 2, "02"}};
  for (const Case& c : cases) {
    s = VirtualSampler();
    SetUp();
    const std::vector<int16_t> words = Ramp12(61);
    SendDump({.number = c.headerNumber, .length = 61}, words);
    ASSERT_NE(s.FindSample(c.storedAs), nullptr) << c.headerNumber;
    EXPECT_EQ(NameText(s.FindSample(c.storedAs)->parms.name), c.name);
    EXPECT_EQ(s.FindSample(c.storedAs)->words, words);
    EXPECT_EQ(s.FindSample(c.storedAs)->parms.loopingMode, kLoopOneShot);
    EXPECT_EQ(s.Samples().count(c.headerNumber), c.headerNumber == c.storedAs ? 1u : 0u);
  }
}

TEST_F(VirtualSamplerDumpIn, PacketWithBadChecksumIsNakedAndTheRepeatStored) {
  const std::vector<int16_t> words = Ramp12(120);
  s.Receive(ComputerDumpHeader({.number = 2, .length = 120}));
  s.TakeOutput();
  Bytes bad = Packet12(0, words);
  // Changes a data byte and leaves the stored checksum as it was. The flipped bit is below 0x80,
  // so the byte is still a legal data byte and cannot pass for framing.
  bad[30] ^= 0x10;
  EXPECT_EQ(Exchange(s, bad), Handshake(NAK));
  // The NAK left the sampler waiting for packet 0, so the repeat takes its place, and no word of
  // the damaged copy may remain in the sample.
  EXPECT_EQ(Exchange(s, Packet12(0, words)), Handshake(ACK));
  EXPECT_EQ(Exchange(s, Packet12(1, words)), Handshake(ACK));
  s.Receive(Bytes{EEX});
  EXPECT_EQ(s.FindSample(2)->words, words);
}

// Packets carry no status byte: a pause on the line is what tells where one
// begins. Bytes before the pause are dropped, whatever they are (leftovers of
// a packet that came in too long, garbage, a packet cut short), and the
// sampler answers nothing for them.
TEST_F(VirtualSamplerDumpIn, APauseDropsAnUnfinishedPacketAndTheNextIsReadWhole) {
  const std::vector<int16_t> words = Ramp12(120);
  const Bytes packet = Packet12(0, words);
  const struct {
    const char* what;
    Bytes before;
  } cases[] = {
      {"garbage", Bytes{0x12, 0x34, 0x00}},
      {"a packet cut short", Slice(packet.data(), 100)},
      {"a packet's last bytes", Slice(packet.data() + 100, 22)},
  };
  for (const auto& c : cases) {
    s = VirtualSampler();
    SetUp();
    s.Receive(ComputerDumpHeader({.number = 2, .length = 120}));
    s.TakeOutput();
    EXPECT_EQ(Exchange(s, c.before), Bytes{}) << c.what;
    // Tells the sampler that the line has paused. Without it, three bytes of garbage would count
    // as the first three of the next packet and shift everything after them.
    s.LineQuiet();
    EXPECT_EQ(Exchange(s, packet), Handshake(ACK)) << c.what;
    EXPECT_EQ(Exchange(s, Packet12(1, words)), Handshake(ACK)) << c.what;
    s.Receive(Bytes{EEX});
    ASSERT_NE(s.FindSample(2), nullptr) << c.what;
    EXPECT_EQ(s.FindSample(2)->words, words) << c.what;
  }
}

// The sampler makes the sample as it acknowledges the dump header; however
// the dump then ends, the sample holds the words that arrived, none or some,
// and the header's other fields.
TEST_F(VirtualSamplerDumpIn, EveryEndOfADumpLeavesTheSampleWithTheWordsThatArrived) {
  const std::vector<int16_t> words = Ramp12(120);
  // `dumping` is true for two different reasons: the dump request starts a dump in the other
  // direction, while with no further bytes the incoming one simply stays open.
  const struct {
    const char* what;
    Bytes ending;
    bool dumping;  // a dump runs afterwards
  } endings[] = {
      {"closed by its EEX", Bytes{EEX}, false},
      {"abandoned by ASD", Handshake(ASD), false},
      {"ended by function 6", Request(kFuncSampleTransferEnd), false},
      {"left for a catalog request", Request(kFuncRequestCatalog), false},
      {"left for a dump request, which runs", DumpRequest(0), true},
      {"the computer stopped: nothing more comes", {}, true},
  };
  for (const auto& e : endings) {
    // With none and with one packet, so that both the empty and the partly filled sample are
    // checked for each ending.
    for (const int packets : {0, 1}) {
      SCOPED_TRACE(std::string(e.what) + ", packets " + std::to_string(packets));
      s = VirtualSampler();
      SetUp();
      ASSERT_EQ(Exchange(s, ComputerDumpHeader({.number = 7, .period = 20000, .length = 120})),
                Handshake(ACK));
      for (int k = 0; k < packets; ++k) {
        ASSERT_EQ(Exchange(s, Packet12(k, words)), Handshake(ACK));
      }
      s.Receive(e.ending);
      s.TakeOutput();
      EXPECT_EQ(s.DumpInProgress(), e.dumping);
      // It went to the lowest free number, 2.
      const VirtualSampler::Sample* kept = s.FindSample(2);
      ASSERT_NE(kept, nullptr);
      // The header promised 120 words, but the record must describe the 0 or 60 that came.
      const std::size_t arrived = packets * 60u;
      EXPECT_EQ(kept->words, std::vector<int16_t>(words.begin(), words.begin() + arrived));
      EXPECT_EQ(kept->parms.length, arrived);
      EXPECT_EQ(NameText(kept->parms.name), "02");
      EXPECT_EQ(kept->parms.period, 20000u);
      EXPECT_EQ(kept->parms.frequency, 50000);
      EXPECT_EQ(kept->parms.bitsPerWord, 12);
      // The end is the index of the last word, 59 after one packet. The case of no words is kept
      // apart because 0 - 1 would wrap around in unsigned arithmetic.
      EXPECT_EQ(kept->parms.end, arrived == 0 ? 0u : arrived - 1);
      EXPECT_EQ(kept->parms.loopLength, 0u);
    }
  }
}

// A sample of no words answers as any other: listed by its number, its
// header of 0 words, and a dump of the header alone.
TEST_F(VirtualSamplerDumpIn, ASampleOfNoWordsIsListedAndAnswersWithNoWords) {
  // 1000 words are announced and none is sent. The announced length must not survive in the
  // catalog, the sample header or the dump below.
  s.Receive(ComputerDumpHeader({.number = 2, .length = 1000}));
  s.Receive(Bytes{EEX});
  s.TakeOutput();
  const Bytes catalog = Exchange(s, Request(kFuncRequestCatalog));
  ASSERT_EQ(catalog.size(), 7u + 3 * 12 + 2);
  EXPECT_EQ(Slice(&catalog[7 + 2 * 12], 12), Cat({Text("S"), {2}, Text("02        ")}));

  const Bytes header = Exchange(s, Request(kFuncRequestSampleHeader, 2));
  ASSERT_EQ(header.size(), kSampleHeaderLength);
  SampParms expected = s.FindSample(2)->parms;
  EXPECT_EQ(expected.length, 0u);
  std::array<uint8_t, kSampleHeaderLength> msg{};
  SampParmsToArray(expected, 2, msg);
  EXPECT_EQ(header, Bytes(msg.begin(), msg.end()));

  const Bytes dump = Exchange(s, DumpRequest(2));
  ASSERT_EQ(dump.size(), kDumpHeaderLength);
  EXPECT_EQ(Decode21(&dump[9]), 0u) << "a dump header of 0 words";
  // The ACK of the header is at the same time the ACK of the last thing the dump has to send, so
  // it ends the dump.
  EXPECT_TRUE(Exchange(s, Handshake(ACK)).empty()) << "no packet follows";
  EXPECT_FALSE(s.DumpInProgress());
}

// A dump to the number of a sample the sampler holds replaces it from the
// header on, also when no word comes.
TEST_F(VirtualSamplerDumpIn, ADumpCutShortReplacesTheSampleItWasFor) {
  // Sample 1 held ten words from SetUp. They are gone once the header is accepted: the dump does
  // not wait for its first packet, or for its end, to take their place.
  s.Receive(ComputerDumpHeader({.number = 1, .length = 1000}));
  s.Receive(Bytes{EEX});
  ASSERT_NE(s.FindSample(1), nullptr);
  EXPECT_EQ(NameText(s.FindSample(1)->parms.name), "01");
  EXPECT_TRUE(s.FindSample(1)->words.empty());
}

TEST_F(VirtualSamplerDumpIn, RefusedDumpHeaderIsNaked) {
  // A word width of 0 or of 17 bits cannot be stored. The refusal opens no dump, so the next
  // header is judged afresh.
  EXPECT_EQ(Exchange(s, ComputerDumpHeader({.number = 2, .bits = 0, .length = 10})),
            Handshake(NAK));
  EXPECT_EQ(Exchange(s, ComputerDumpHeader({.number = 2, .bits = 17, .length = 10})),
            Handshake(NAK));
  // SetUp made samples 0 and 1, so filling up starts at 2. Each return value is checked, which
  // proves that the numbers are handed out without a gap until none is left.
  for (int n = 2; n < VirtualSampler::kMaxSamples; ++n) {
    ASSERT_EQ(s.AddSample(SampParms{}, {0}), n);
  }
  // No sample has number 100, so this dump would need a free number, and there is none.
  EXPECT_EQ(Exchange(s, ComputerDumpHeader({.number = 100, .length = 10})), Handshake(NAK));
  // A full memory still takes a dump that replaces a sample.
  EXPECT_EQ(Exchange(s, ComputerDumpHeader({.number = 5, .length = 10})), Handshake(ACK));
}

// --- Sample memory ------------------------------------------------------------------

// A dump of `length` words (the 10-word samples ZERO and ONE take 20) into a
// memory of `memory` words: the packets that fit are taken, the first that
// does not is refused as often as it comes, and what arrived is kept.
struct MemoryRow {
  const char* name;
  // Total room, including the 20 words that ZERO and ONE take, which is why the rows are written
  // as 20 plus what is free.
  uint64_t memory;
  int number;  // where the dump goes: 2 is free, 1 replaces ONE
  uint32_t length;
  bool headerTaken;
  // Whole packets, unless the sample ends first. With 150 words free, two packets fit (120) and a
  // third would need 180. With 290 free and 290 to come, the last packet counts for its 50 real
  // words, not for its padding.
  std::size_t wordsKept;  // the words of the sample left at `number` once the header was taken
};

// In the replacing row the room is 310 words. ZERO keeps 10 and ONE gives back its 10, which
// leaves exactly the 300 the dump needs; if the old words still counted, the last packet would be
// refused.
const MemoryRow kMemoryRows[] = {
    {"Fits", 20 + 300, 2, 300, true, 300},
    {"FitsToTheLastWord", 20 + 290, 2, 290, true, 290},
    {"FullAfterTwoPackets", 20 + 150, 2, 300, true, 120},
    {"FullBeforeTheFirstPacket", 20 + 59, 2, 300, true, 0},
    {"NoWordFree", 20, 2, 300, false, 0},
    // The sample a dump replaces gives its room to the new one.
    {"ReplacingFreesTheOldWords", 20 + 290, 1, 300, true, 300},
};

void PrintTo(const MemoryRow& row, std::ostream* os) {
  *os << row.name;
}

// Uses WithParamInterface and not TestWithParam because the fixture already derives from
// testing::Test, and a second copy of that base would make the class ambiguous.
class VirtualSamplerMemory : public VirtualSamplerDumpIn,
                             public testing::WithParamInterface<MemoryRow> {};

TEST_P(VirtualSamplerMemory, ADumpThatDoesNotFitIsRefusedFromThePacketThatOverflows) {
  const MemoryRow& row = GetParam();
  // Set after SetUp has stored ZERO and ONE, so they are already in memory when the limit starts
  // to apply.
  s.SetMemoryWords(row.memory);
  const std::vector<int16_t> words = Ramp12(row.length);
  // Both counts round up to whole packets: 290 words need (290 + 59) / 60 = 5, and 120 need 2.
  const int packets = static_cast<int>((row.length + 59) / 60);
  const int taken = static_cast<int>((row.wordsKept + 59) / 60);
  ASSERT_EQ(Exchange(s, ComputerDumpHeader({.number = row.number, .length = row.length})),
            Handshake(row.headerTaken ? ACK : NAK));
  if (row.headerTaken) {
    for (int k = 0; k < packets; ++k) {
      EXPECT_EQ(Exchange(s, Packet12(k, words)), Handshake(k < taken ? ACK : NAK)) << k;
      if (k >= taken) {
        // Sent again as the computer does: refused again.
        EXPECT_EQ(Exchange(s, Packet12(k, words)), Handshake(NAK)) << k;
        break;
      }
    }
    s.Receive(Bytes{EEX});
  }
  const VirtualSampler::Sample* kept = s.FindSample(row.number);
  EXPECT_LE(s.WordsInUse(), row.memory);
  // Memory without a single free word refuses the header itself, so no sample appears at all,
  // unlike the row where the header is taken and the first packet is refused.
  if (!row.headerTaken) {
    EXPECT_EQ(kept, nullptr);
    return;
  }
  // A header taken makes the sample, of no words when none fitted.
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->words, std::vector<int16_t>(words.begin(), words.begin() + row.wordsKept));
  EXPECT_LE(s.WordsInUse(), row.memory);
}

// The row names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Dumps, VirtualSamplerMemory, testing::ValuesIn(kMemoryRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VirtualSamplerMemory, AnS950HoldsItsStandardMemoryByDefault) {
  EXPECT_EQ(VirtualSampler().MemoryWords(), 512000u);
  EXPECT_EQ(VirtualSampler::WithDemoContent().MemoryWords(), 512000u);
}

// --- Programs -------------------------------------------------------------------

TEST(VirtualSamplerPrograms, RequestAnswersTheStoredMessage) {
  VirtualSampler s;
  ProgramHeader h;
  HeaderLoadDefaults(h, 2);
  CopyName("TWO KG", h.name);
  // The keygroups name a sample "KICK" that this machine does not hold. Programs are stored
  // without checking that their samples exist.
  ASSERT_TRUE(s.SetProgram(1, h, Keygroups(2, "KICK")));
  Bytes expected(ProgramMessageLength(2));
  BuildProgramMessage(h, Keygroups(2, "KICK"), 1, expected);

  EXPECT_EQ(Exchange(s, Request(kFuncRequestProgram, 1)), expected);
  // A program the machine does not hold gets no answer.
  EXPECT_TRUE(Exchange(s, Request(kFuncRequestProgram, 0)).empty());
}

// Programs are written without any reply, so the test learns the result by asking for them back.
// Going from a demo program to one of 32 keygroups also shows that a replacement may have a
// different length.
TEST(VirtualSamplerPrograms, MessageStoresOrReplacesTheProgramOfItsNumber) {
  VirtualSampler s = VirtualSampler::WithDemoContent();
  EXPECT_TRUE(Exchange(s, ProgramMessage("NEW FIVE", 1, 5)).empty());
  EXPECT_TRUE(Exchange(s, ProgramMessage("REPLACED", 32, 1)).empty());

  EXPECT_EQ(Exchange(s, Request(kFuncRequestProgram, 5)), ProgramMessage("NEW FIVE", 1, 5));
  EXPECT_EQ(Exchange(s, Request(kFuncRequestProgram, 1)), ProgramMessage("REPLACED", 32, 1));
  const Bytes catalog = Exchange(s, Request(kFuncRequestCatalog));
  EXPECT_EQ(Slice(&catalog[7 + 12], 12), Cat({Text("P"), {1}, Text("REPLACED  ")}));
  EXPECT_EQ(Slice(&catalog[7 + 24], 12), Cat({Text("P"), {5}, Text("NEW FIVE  ")}));
}

TEST(VirtualSamplerPrograms, MessagesThatFailTheChecksAreNotStored) {
  Bytes badChecksum = ProgramMessage("BAD", 1, 7);
  // One data bit changed after the checksum was made.
  badChecksum[100] ^= 0x01;
  Bytes wrongCount = ProgramMessage("COUNT", 2, 7);
  // Claims 3 keygroups in a message that has room for 2. The checksum is made again afterwards so
  // that the count is the only thing wrong; otherwise the message would be refused for its
  // checksum and this check would go untested.
  EncodeByte(3, &wrongCount[kKeygroupCountOffset]);
  SetXorChecksum(kChecksumStart, wrongCount.size() - 2, wrongCount.data());
  Bytes outOfRange = ProgramMessage("RANGE", 1, 100);

  VirtualSampler s;
  for (const Bytes& m : {badChecksum, wrongCount, outOfRange}) {
    // Tried both directly and as bytes on the line, as the two ways in must refuse the same
    // messages.
    EXPECT_FALSE(s.StoreProgramMessage(m));
    s.Receive(m);
  }
  EXPECT_TRUE(s.ProgramMessages().empty());
}

// --- Overall settings -------------------------------------------------------------

TEST(VirtualSamplerSettings, RequestAndStoreKeepEveryByte) {
  VirtualSampler s = VirtualSampler::WithDemoContent();
  const Bytes reply = Exchange(s, Request(kFuncRequestSettings));
  ASSERT_EQ(reply.size(), kOverallSettingsLength);
  EXPECT_EQ(Slice(reply.data(), 7), Hex("F0 47 00 08 40 00 00"));
  // The checksum sits at byte 87, just before the EEX, and covers bytes 7 to 86.
  EXPECT_EQ(reply[87], XorChecksum(reply.data(), 7, 87));
  EXPECT_EQ(reply[88], EEX);
  OverallSettings rec;
  // The span has a fixed size, and building one from a different length is undefined behaviour.
  // The ASSERT on the reply's size above is what makes this conversion valid.
  FromArray(std::span<const uint8_t, kOverallSettingsLength>(reply.data(), reply.size()), rec);
  EXPECT_EQ(rec.baudRate, 38400u);
  EXPECT_EQ(NameText(rec.programName), "DEMO KIT");

  // The computer sends back its copy with edited fields and everything else
  // as it came; the machine keeps all of it.
  Bytes edited = reply;
  rec.baudRate = 9600;
  rec.pitchWheelRange = 12;
  // Writes over a copy of the reply, so bytes that the record does not interpret keep the values
  // the machine sent.
  ToArray(rec, std::span<uint8_t, kOverallSettingsLength>(edited.data(), edited.size()));
  edited[70] = 0x3C;  // a byte nobody interprets
  // Has to come after the last edit, as byte 70 lies inside the range that the checksum covers.
  SetXorChecksum(7, 87, edited.data());
  EXPECT_TRUE(Exchange(s, edited).empty());
  EXPECT_EQ(s.Settings().baudRate, 9600u);
  EXPECT_EQ(Exchange(s, Request(kFuncRequestSettings)), edited);

  Bytes bad = reply;
  bad[87] ^= 0x01;
  // A reply altered in its checksum alone. If the machine took it, the settings would fall back to
  // those from before the edit, which the next request would show.
  s.Receive(bad);
  EXPECT_EQ(Exchange(s, Request(kFuncRequestSettings)), edited);
}

TEST(VirtualSamplerSettings, EmptyMachineHasDefaultsAt38400AndTransferRequestsAreSilent) {
  VirtualSampler s;
  OverallSettings expected;
  LoadDefaults(expected, 38400);
  EXPECT_EQ(s.Settings(), expected);
  EXPECT_TRUE(Exchange(s, Request(kFuncSampleTransferStart)).empty());
  EXPECT_TRUE(Exchange(s, Request(kFuncSampleTransferEnd)).empty());
}

// --- Faults ---------------------------------------------------------------------

TEST(VirtualSamplerFaults, ParseReadsEveryFormAndFormatWritesItBack) {
  // The general form is kind, target, count. The count is 1 when left out and is not written back
  // then; 0 stands for without limit. The two kinds that repeat or drop bytes have a run length in
  // third place, and `header` and `dump` stand in for a number where a kind allows them.
  struct Case {
    const char* text;
    Fault fault;
  } cases[] = {
      {"nak-packet:5", {FaultKind::kNakPacket, 5, 1}},
      {"nak-packet:5:3", {FaultKind::kNakPacket, 5, 3}},
      {"nak-dump-header", {FaultKind::kNakDumpHeader, 0, 1}},
      {"nak-dump-header:0", {FaultKind::kNakDumpHeader, 0, 0}},
      {"no-ack:header", {FaultKind::kNoAck, kFaultDumpHeader, 1}},
      {"no-ack:130:2", {FaultKind::kNoAck, 130, 2}},
      {"no-reply:3", {FaultKind::kNoReply, 3, 1}},
      {"no-reply:dump:0", {FaultKind::kNoReply, kFaultDumpRequest, 0}},
      {"bad-checksum:1", {FaultKind::kBadChecksum, 1, 1}},
      {"wrong-first-byte:4", {FaultKind::kWrongFirstByte, 4, 1}},
      {"wrong-first-byte:dump", {FaultKind::kWrongFirstByte, kFaultDumpRequest, 1}},
      {"short-program-reply", {FaultKind::kShortProgramReply, 0, 1}},
      {"silence-after:7", {FaultKind::kSilenceAfter, 7, 1}},
      {"realtime-bytes", {FaultKind::kRealtimeBytes, 0, 1}},
      {"realtime-bytes:0", {FaultKind::kRealtimeBytes, 0, 0}},
      {"dup-bytes:5:20", {FaultKind::kDupBytes, 5, 1, 20}},
      {"drop-bytes:0:120", {FaultKind::kDropBytes, 0, 1, 120}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseFault(c.text), c.fault) << c.text;
    EXPECT_EQ(FormatFault(c.fault), c.text);
  }
  // Covers missing, empty, non-numeric and negative targets, too many parts, a target word that
  // belongs to another kind, an unknown kind, wrong case and a trailing blank. Function numbers
  // stop at 127, so 128 is refused for no-reply although no-ack takes 130, a packet number.
  for (const char* bad : {"", "nak-packet", "nak-packet:", "nak-packet:x", "nak-packet:-1",
                          "nak-packet:1:2:3", "no-reply:128", "no-reply:header", "no-ack:dump",
                          "silence-after", "silence-after:2:1", "nak-dump-header:1:1",
                          "short-program-reply:", "bogus:1", "NAK-PACKET:1", "nak-packet:1 "}) {
    EXPECT_EQ(ParseFault(bad), std::nullopt) << bad;
  }
  // A run of bytes needs its length, 1 to 120, and fires once.
  for (const char* bad : {"dup-bytes:5", "dup-bytes:5:0", "dup-bytes:5:121", "drop-bytes:1:2:3"}) {
    EXPECT_EQ(ParseFault(bad), std::nullopt) << bad;
  }
}

TEST(VirtualSamplerFaults, NoReplyFiresAsOftenAsToldThenTheMachineAnswers) {
  VirtualSampler s;
  s.AddFault(*ParseFault("no-reply:3:2"));
  EXPECT_TRUE(Exchange(s, Request(kFuncRequestCatalog)).empty());
  // A request for another function neither suffers from the fault nor uses up one of its two
  // turns: the catalog request after it is still ignored.
  EXPECT_FALSE(Exchange(s, Request(kFuncRequestSettings)).empty()) << "other functions answer";
  EXPECT_TRUE(Exchange(s, Request(kFuncRequestCatalog)).empty());
  EXPECT_FALSE(Exchange(s, Request(kFuncRequestCatalog)).empty());

  // A count of 0 does not wear off, so ClearFaults is what makes the machine answer again.
  s.AddFault(*ParseFault("no-reply:3:0"));
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(Exchange(s, Request(kFuncRequestCatalog)).empty());
  }
  s.ClearFaults();
  EXPECT_FALSE(Exchange(s, Request(kFuncRequestCatalog)).empty());
}

TEST(VirtualSamplerFaults, UnansweredDumpRequestStartsNoDump) {
  VirtualSampler s;
  ASSERT_EQ(s.AddSample(SampParms{}, Ramp12(10)), 0);
  s.AddFault(*ParseFault("no-reply:dump"));
  EXPECT_TRUE(Exchange(s, DumpRequest(0)).empty());
  // The fault must suppress the dump and not just its header; otherwise this ACK would bring the
  // first packet of a dump the computer knows nothing about.
  EXPECT_TRUE(Exchange(s, Handshake(ACK)).empty());
  EXPECT_EQ(Exchange(s, DumpRequest(0)).size(), kDumpHeaderLength);
}

TEST(VirtualSamplerFaults, WrongFirstByteSpoilsOnlyTheFirstByte) {
  VirtualSampler s;
  ASSERT_EQ(s.AddSample(EveryFieldSet("KICK"), Ramp12(10)), 0);
  // Taken before the fault is set, as the reference for both the spoilt reply and the one that
  // follows it.
  const Bytes good = Exchange(s, Request(kFuncRequestSampleHeader, 0));
  s.AddFault(*ParseFault("wrong-first-byte:4"));
  Bytes spoilt = good;
  spoilt[0] = 0x41;
  EXPECT_EQ(Exchange(s, Request(kFuncRequestSampleHeader, 0)), spoilt);
  EXPECT_EQ(Exchange(s, Request(kFuncRequestSampleHeader, 0)), good);

  s.AddFault(*ParseFault("wrong-first-byte:dump"));
  EXPECT_EQ(Exchange(s, DumpRequest(0))[0], 0x41);
}

TEST(VirtualSamplerFaults, ShortProgramReplyIsCutTo224Bytes) {
  VirtualSampler s = VirtualSampler::WithDemoContent();
  const Bytes good = Exchange(s, Request(kFuncRequestProgram, 0));
  s.AddFault(*ParseFault("short-program-reply"));
  const Bytes cut = Exchange(s, Request(kFuncRequestProgram, 0));
  ASSERT_EQ(cut.size(), 224u);
  // The first 223 bytes are those of the full reply and the 224th is an EEX, so the cut message is
  // still properly framed and can be recognised only by its length.
  EXPECT_EQ(Slice(cut.data(), 223), Slice(good.data(), 223));
  EXPECT_EQ(cut.back(), EEX);
  EXPECT_EQ(Exchange(s, Request(kFuncRequestProgram, 0)), good);
}

TEST(VirtualSamplerFaults, BadChecksumSpoilsOnePacketWhichARepeatMends) {
  VirtualSampler s;
  ASSERT_EQ(s.AddSample(SampParms{}, Ramp12(200)), 0);
  s.AddFault(*ParseFault("bad-checksum:1"));
  s.Receive(DumpRequest(0));
  s.TakeOutput();
  const Bytes p0 = Exchange(s, Handshake(ACK));
  EXPECT_EQ(p0[121], XorChecksum(p0.data(), 1, 121));
  const Bytes p1 = Exchange(s, Handshake(ACK));
  EXPECT_NE(p1[121], XorChecksum(p1.data(), 1, 121));
  // The wrong checksum is still a legal data byte. One of 0x80 or more could be taken for a status
  // byte and would test something else.
  EXPECT_LT(p1[121], 0x80);
  // The fault applies once, so the NAK brings the same packet with its proper checksum. The data
  // of the first copy was already right: bytes 0 to 120 are equal in both.
  const Bytes again = Exchange(s, Handshake(NAK));
  EXPECT_EQ(again[121], XorChecksum(again.data(), 1, 121));
  EXPECT_EQ(Slice(again.data(), 121), Slice(p1.data(), 121));
}

TEST(VirtualSamplerFaults, NakPacketRefusesThatPacketNTimes) {
  VirtualSampler s;
  s.AddFault(*ParseFault("nak-packet:1:2"));
  const std::vector<int16_t> words = Ramp12(180);
  s.Receive(ComputerDumpHeader({.length = 180}));
  EXPECT_EQ(s.TakeOutput(), Handshake(ACK));
  EXPECT_EQ(Exchange(s, Packet12(0, words)), Handshake(ACK));
  // These packets are sound and are refused because of the fault alone. The sampler stays at
  // packet 1 until it accepts it, so the finished sample holds each packet once.
  EXPECT_EQ(Exchange(s, Packet12(1, words)), Handshake(NAK));
  EXPECT_EQ(Exchange(s, Packet12(1, words)), Handshake(NAK));
  EXPECT_EQ(Exchange(s, Packet12(1, words)), Handshake(ACK));
  EXPECT_EQ(Exchange(s, Packet12(2, words)), Handshake(ACK));
  s.Receive(Bytes{EEX});
  EXPECT_EQ(s.FindSample(0)->words, words);
}

TEST(VirtualSamplerFaults, DumpEndingAfterRefusedPacketsKeepsTheWordsThatArrived) {
  // The computer gives up after three refusals and closes the dump.
  VirtualSampler s;
  s.AddFault(*ParseFault("nak-packet:1:3"));
  const std::vector<int16_t> words = Ramp12(180);
  s.Receive(ComputerDumpHeader({.length = 180}));
  s.Receive(Packet12(0, words));
  // The replies are left to pile up and are compared in one go below, which checks their order as
  // well.
  for (int i = 0; i < 3; ++i) {
    s.Receive(Packet12(1, words));
  }
  s.Receive(Bytes{EEX});
  EXPECT_EQ(s.TakeOutput(),
            Cat({Handshake(ACK), Handshake(ACK), Handshake(NAK), Handshake(NAK), Handshake(NAK)}));
  // Packet 0 was accepted and packet 1 never was, so the sample has 60 of the 180 announced words.
  EXPECT_EQ(s.FindSample(0)->words, std::vector<int16_t>(words.begin(), words.begin() + 60));
}

TEST(VirtualSamplerFaults, NakDumpHeaderRefusesTheWholeDump) {
  VirtualSampler s;
  s.AddFault(*ParseFault("nak-dump-header"));
  const std::vector<int16_t> words = Ramp12(60);
  EXPECT_EQ(Exchange(s, ComputerDumpHeader({.length = 60})), Handshake(NAK));
  // With the header refused no dump is open, so the packet counts as stray bytes: neither ACK nor
  // NAK comes back and no sample is made.
  EXPECT_TRUE(Exchange(s, Packet12(0, words)).empty());
  s.Receive(Bytes{EEX});
  EXPECT_TRUE(s.Samples().empty());
  EXPECT_EQ(Exchange(s, ComputerDumpHeader({.length = 60})), Handshake(ACK));
}

TEST(VirtualSamplerFaults, NoAckLeavesTheHeaderOrAPacketUnanswered) {
  VirtualSampler s;
  // Two faults are pending together, each with its own target. Each fires once, so the second try
  // of the header and that of the packet succeed.
  s.AddFault(*ParseFault("no-ack:header"));
  s.AddFault(*ParseFault("no-ack:0"));
  const std::vector<int16_t> words = Ramp12(60);
  EXPECT_TRUE(Exchange(s, ComputerDumpHeader({.length = 60})).empty());
  // An unanswered header is not taken either, so the computer can send it again as if for the
  // first time.
  EXPECT_FALSE(s.DumpInProgress());
  EXPECT_EQ(Exchange(s, ComputerDumpHeader({.length = 60})), Handshake(ACK));
  EXPECT_TRUE(Exchange(s, Packet12(0, words)).empty());
  // The packet sent again has to be stored once. If the unanswered copy had counted, the sampler
  // would by now expect packet 1.
  EXPECT_EQ(Exchange(s, Packet12(0, words)), Handshake(ACK));
  s.Receive(Bytes{EEX});
  EXPECT_EQ(s.FindSample(0)->words, words);
}

TEST(VirtualSamplerFaults, SilenceAfterNMessagesIgnoresEverythingAfter) {
  VirtualSampler s;
  s.AddFault(*ParseFault("silence-after:2"));
  EXPECT_FALSE(Exchange(s, Request(kFuncRequestCatalog)).empty());
  EXPECT_FALSE(Exchange(s, Request(kFuncRequestSettings)).empty());
  EXPECT_TRUE(Exchange(s, Request(kFuncRequestCatalog)).empty());
  // Sent to show that the silent machine does not act on messages either: the program is not
  // stored, besides not being answered.
  s.Receive(ProgramMessage("LATE", 1, 0));
  EXPECT_TRUE(s.ProgramMessages().empty());
}

// A sampler that hangs in the middle of a dump keeps the words that arrived,
// whether more bytes come after (unheard) or none at all.
TEST(VirtualSamplerFaults, SilenceInTheMiddleOfADumpKeepsTheWordsThatArrived) {
  const std::vector<int16_t> words = Ramp12(300);
  for (const bool moreComes : {false, true}) {
    VirtualSampler s;
    // The third message is packet 1, so 2 * 60 = 120 words are in when the silence starts. The
    // dump counts as over from that moment, without waiting for another byte.
    s.AddFault(*ParseFault("silence-after:3"));  // the header and two packets
    EXPECT_EQ(Exchange(s, ComputerDumpHeader({.number = 0, .length = 300})), Handshake(ACK));
    EXPECT_EQ(Exchange(s, Packet12(0, words)), Handshake(ACK));
    EXPECT_EQ(Exchange(s, Packet12(1, words)), Handshake(ACK));
    if (moreComes) {
      EXPECT_TRUE(Exchange(s, Packet12(2, words)).empty());
      s.Receive(Bytes{EEX});
    }
    const VirtualSampler::Sample* kept = s.FindSample(0);
    ASSERT_NE(kept, nullptr) << moreComes;
    EXPECT_EQ(kept->words, std::vector<int16_t>(words.begin(), words.begin() + 120));
    EXPECT_EQ(NameText(kept->parms.name), "00");
    EXPECT_FALSE(s.DumpInProgress());
  }
}

// --- Robustness and observation -----------------------------------------------------

TEST(VirtualSamplerInput, GarbageNeitherBreaksTheMachineNorGrowsItsState) {
  VirtualSampler s;
  // A fixed seed makes each run feed the same bytes, and the standard defines the output of
  // mt19937, so a failure can be repeated on another platform.
  std::mt19937 random(1234);
  Bytes chunk;
  for (int i = 0; i < 2000; ++i) {
    chunk.resize(random() % 300);
    for (uint8_t& b : chunk) {
      // Plenty of framing bytes, so that messages start, break and overrun.
      const unsigned r = random() % 16;
      b = r == 0 ? BEX : r == 1 ? EEX : static_cast<uint8_t>(random());
    }
    s.Receive(chunk);
    // The output is not read inside the loop, so replies to requests that turn up by chance would
    // pile up if nothing limited them.
    ASSERT_LE(s.OutputSize(), VirtualSampler::kOutputCapacity);
  }
  s.TakeOutput();
  // The garbage may have left a message half open. The BEX of this request has to start a new one,
  // whatever came before it.
  EXPECT_EQ(Exchange(s, Request(kFuncRequestCatalog)).back(), EEX);
}

TEST(VirtualSamplerInput, BrokenMessagesAreDroppedAndTheNextOneAnswered) {
  VirtualSampler s;
  const Bytes catalog = Exchange(s, Request(kFuncRequestCatalog));
  // In turn: a message far longer than it should be, one broken off by the next BEX, bytes outside
  // a message, a request for another model, and a request that lacks two bytes. Each is joined to
  // a good request, and exactly one catalog must come back.
  const Bytes overlong = Cat({Hex("F0 47 00 09 40"), Bytes(5000, 0x01), {EEX}});
  const Bytes cutByBex = Hex("F0 47 00 03");
  const Bytes strays = Hex("00 7F 80 F7 F7");
  const Bytes otherModel = Hex("F0 47 00 03 41 00 00 F7");
  const Bytes shortRequest = Hex("F0 47 00 04 40 F7");
  for (const Bytes& junk : {overlong, cutByBex, strays, otherModel, shortRequest}) {
    EXPECT_EQ(Exchange(s, Cat({junk, Request(kFuncRequestCatalog)})), catalog);
  }
  // Unread replies pile up only to the output capacity.
  for (int i = 0; i < 20000; ++i) {
    s.Receive(Request(kFuncRequestCatalog));
  }
  EXPECT_LE(s.OutputSize(), VirtualSampler::kOutputCapacity);
}

TEST(VirtualSamplerInput, ObserverSeesEveryMessageWholeInOrder) {
  VirtualSampler s;
  std::vector<std::pair<MessageDirection, Bytes>> seen;
  s.SetObserver([&seen](MessageDirection d, std::span<const uint8_t> m) {
    // The bytes are copied because a span does not own what it points to.
    seen.emplace_back(d, Bytes(m.begin(), m.end()));
  });
  // Stray bytes, a request and a dump header arrive in one call. The observer still gets them one
  // by one, with each reply directly after the message that caused it and not after the whole
  // block.
  s.Receive(Cat({Hex("00 01"), Request(kFuncRequestCatalog), ComputerDumpHeader({.length = 1})}));
  s.Receive(Packet12(0, {5}));
  s.Receive(Bytes{EEX});

  const auto in = MessageDirection::kFromComputer;
  const auto out = MessageDirection::kToComputer;
  const std::vector<std::pair<MessageDirection, Bytes>> expected = {
      {in, Hex("00 01")},
      {in, Request(kFuncRequestCatalog)},
      {out, Hex("F0 47 00 0B 40 00 00 00 F7")},
      {in, ComputerDumpHeader({.length = 1})},
      {out, Handshake(ACK)},
      {in, Packet12(0, {5})},
      {out, Handshake(ACK)},
      {in, {EEX}},
  };
  EXPECT_EQ(seen, expected);
}

// --- SimulatedPort --------------------------------------------------------------

// Waits on the port until `done` holds; fails after a bounded number of waits.
template <class Done>
void WaitUntil(SimulatedPort& port, Done done) {
  // The bound turns a condition that cannot come true into a failure instead of an endless loop.
  // The ASSERT leaves this helper alone, so the calling test carries on after a failure.
  for (int i = 0; i < 100000 && !done(); ++i) {
    port.WaitForActivity(10000);
  }
  ASSERT_TRUE(done());
}

TEST(SimulatedPort, InstantLineAnswersAtOnceWithoutMovingTheClock) {
  VirtualSampler s;
  SimulatedPort port(s);
  const Bytes request = Request(kFuncRequestCatalog);
  // On an unpaced line the request reaches the sampler and the reply the receive queue within this
  // call, so no wait is needed before reading.
  port.Put(request.data(), request.size());
  EXPECT_EQ(port.OutQueueUsed(), 0u);
  EXPECT_EQ(port.InQueueUsed(), 9u);
  Bytes reply;
  for (uint8_t b = 0; port.TakeByte(b);) {
    reply.push_back(b);
  }
  EXPECT_EQ(reply, Hex("F0 47 00 0B 40 00 00 00 F7"));
  EXPECT_EQ(port.SentBytes(), request);
  EXPECT_EQ(port.NowMs(), 0);
}

TEST(SimulatedPort, PacedBytesTakeTenBitTimesEachWay) {
  VirtualSampler s;
  SimulatedPort port(s, {.paced = true});

  // A full transmit queue at 300 baud: 4096 bytes of 10 bits take 136.53 s.
  ASSERT_TRUE(port.Configure({.baud = 300}));
  // Zero bytes outside a message get no answer, so nothing but the transmit queue is being timed.
  const Bytes filler(kPortQueueSize, 0x00);
  port.Put(filler.data(), filler.size());
  EXPECT_EQ(port.OutQueueFree(), 0u);
  WaitUntil(port, [&] { return port.OutQueueUsed() == 0; });
  EXPECT_EQ(port.NowMs(), 136533);

  // A catalog request and its 9-byte reply at 9600 baud: 17 bytes of
  // 1.0417 ms; the reply is under way only after the request has arrived.
  SimulatedPort fresh(s, {.paced = true});
  ASSERT_TRUE(fresh.Configure({.baud = 9600}));
  const Bytes request = Request(kFuncRequestCatalog);
  fresh.Put(request.data(), request.size());
  // The first reply byte is in after 8 byte times for the request and 1 for itself, 9 * 1.0417 ms
  // = 9.375 ms. If the reply could overlap the request it would come sooner. NowMs drops the
  // fraction.
  WaitUntil(fresh, [&] { return fresh.InQueueUsed() == 1; });
  EXPECT_EQ(fresh.NowMs(), 9);  // 9.375 ms
  WaitUntil(fresh, [&] { return fresh.InQueueUsed() == 9; });
  EXPECT_EQ(fresh.NowMs(), 17);  // 17.708 ms
}

TEST(SimulatedPort, WaitMovesTheClockByItsLimitOnlyWhenNothingHappens) {
  VirtualSampler s;
  SimulatedPort port(s);
  port.WaitForActivity(5000);
  EXPECT_EQ(port.NowMs(), 5000);

  // The interrupt comes before the wait and is remembered, so one raised between a check and a
  // wait is not lost.
  port.Interrupt();
  port.WaitForActivity(5000);
  EXPECT_EQ(port.NowMs(), 5000) << "an interrupt ends the wait at once";

  const Bytes request = Request(kFuncRequestSettings);
  port.Put(request.data(), request.size());
  port.WaitForActivity(5000);
  EXPECT_EQ(port.NowMs(), 5000) << "the reply is activity";
  EXPECT_EQ(port.InQueueUsed(), kOverallSettingsLength);

  // Unlike a wait, a delay runs its full time even with unread bytes in the receive queue.
  port.Delay(25);
  EXPECT_EQ(port.NowMs(), 5025);
}

TEST(SimulatedPort, StalledTransmitQueueHoldsItsBytesUntilReleased) {
  VirtualSampler s;
  SimulatedPort port(s);
  port.SetTransmitStalled(true);
  const Bytes request = Request(kFuncRequestCatalog);
  port.Put(request.data(), request.size());
  // Waiting does not release the stalled bytes. Nothing else can happen, so both waits run to
  // their limit and the clock shows 6000.
  port.WaitForActivity(3000);
  port.WaitForActivity(3000);
  EXPECT_EQ(port.NowMs(), 6000);
  EXPECT_EQ(port.OutQueueUsed(), 8u);
  EXPECT_EQ(port.OutQueueFree(), kPortQueueSize - 8);
  EXPECT_EQ(port.InQueueUsed(), 0u);
  const Bytes tooMuch(kPortQueueSize, 0);
  // Eight bytes are still queued, so a whole queue's worth cannot fit. The call throws and queues
  // nothing: SentBytes at the end shows no trace of it.
  EXPECT_THROW(port.Put(tooMuch.data(), tooMuch.size()), std::length_error);

  port.SetTransmitStalled(false);
  EXPECT_EQ(port.OutQueueUsed(), 0u);
  EXPECT_EQ(port.InQueueUsed(), 9u);

  // Bytes flushed from a stalled queue never reach the sampler.
  port.FlushIn();
  port.SetTransmitStalled(true);
  port.Put(request.data(), request.size());
  port.FlushOut();
  port.SetTransmitStalled(false);
  EXPECT_EQ(port.InQueueUsed(), 0u);
  // SentBytes records what was handed to Put, so the second request is listed although FlushOut
  // removed it before it could reach the sampler.
  EXPECT_EQ(port.SentBytes(), Cat({request, request}));
}

TEST(SimulatedPort, InjectedBytesArriveAndFlushInDropsThem) {
  VirtualSampler s;
  SimulatedPort port(s);
  const Bytes junk = Hex("41 42 F7");
  EXPECT_EQ(port.InjectReceived(junk), 3u);
  uint8_t b = 0;
  ASSERT_TRUE(port.TakeByte(b));
  EXPECT_EQ(b, 0x41);
  port.FlushIn();
  EXPECT_FALSE(port.TakeByte(b));

  const Bytes full(kPortQueueSize + 10, 0x55);
  // The return value is the number of bytes that found room; the 10 beyond the size of the queue
  // are dropped.
  EXPECT_EQ(port.InjectReceived(full), kPortQueueSize);
}

TEST(SimulatedPort, ConfigureRecordsTheSettingsAndClosesThePort) {
  VirtualSampler s;
  SimulatedPort port(s);
  const PortSettings fast{.baud = 57600, .hardwareFlowControl = true, .rts = false};
  ASSERT_TRUE(port.Configure(fast));
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.LastSettings(), fast);
  EXPECT_EQ(port.Baud(), 57600);

  port.InjectReceived(Hex("01 02"));
  EXPECT_TRUE(port.IsOpen()) << "a closed port opens at its next use";
  port.Close();
  EXPECT_EQ(port.InQueueUsed(), 0u) << "closing drops what the queues held";

  // A refused setting leaves the last good one in force, but the call is still counted, which
  // makes the count 2 below.
  EXPECT_FALSE(port.Configure({.baud = 0}));
  EXPECT_EQ(port.LastSettings(), fast);
  EXPECT_EQ(port.ConfigureCount(), 2);
}

TEST(SimulatedPort, FullReceiveQueueHoldsTheSamplerBack) {
  VirtualSampler s;
  SimulatedPort port(s, {.paced = true});
  // Leaves room for 4 bytes of the 9-byte reply. The other 5 must wait inside the sampler and not
  // be lost, and they follow once the queue has been emptied.
  port.InjectReceived(Bytes(kPortQueueSize - 4, 0));
  const Bytes request = Request(kFuncRequestCatalog);
  port.Put(request.data(), request.size());
  port.Delay(1000);
  EXPECT_EQ(port.InQueueUsed(), kPortQueueSize);
  EXPECT_EQ(s.OutputSize(), 5u);
  port.FlushIn();
  port.Delay(1000);
  EXPECT_EQ(port.InQueueUsed(), 5u);
  // With both directions empty no event is due, which is reported as -1.
  EXPECT_EQ(port.NextEventMs(), -1);
}

TEST(SimulatedPort, RealTimeModeCarriesARoundTrip) {
  // Runs on the steady clock; nothing here depends on how long it takes.
  VirtualSampler s = VirtualSampler::WithDemoContent();
  SimulatedPort port(s, {.paced = true, .realTime = true});
  ASSERT_TRUE(port.Configure({.baud = 115200}));
  const Bytes request = Request(kFuncRequestCatalog);
  port.Put(request.data(), request.size());
  WaitUntil(port, [&] { return port.InQueueUsed() == 9 + 5 * 12u; });
  EXPECT_EQ(port.NextEventMs(), -1);
}

// A real-time line on a clock the test moves, sleeping through a hook as the
// window's built-in sampler does on its event loop. The link looks at its
// receive queue, finds it empty, and waits; a byte that falls due between the
// look and the wait is brought in by the wait's own look at the line. The
// wait must return for it: with nothing else on its way it would otherwise
// sleep to its limit, 3 seconds at 38400 baud, and the transfer would stall
// without a word in the log.
TEST(SimulatedPort, RealTimeWaitReturnsForAByteThatFellDueJustBeforeIt) {
  VirtualSampler s;
  // Declared before the port because the hooks below refer to these variables, and the port that
  // calls the hooks must be destroyed first.
  int64_t clockNs = 0;
  std::vector<int64_t> slept;
  SimulatedPort::Options options{.paced = true, .realTime = true};
  options.clockNs = [&] { return clockNs; };
  // Moves the test's clock instead of sleeping, and notes each sleep, so the test can tell a wait
  // that returned at once from one that slept.
  options.sleep = [&](int64_t ms) {
    slept.push_back(ms);
    clockNs += ms * 1'000'000;
  };
  SimulatedPort port(s, options);
  ASSERT_TRUE(port.Configure({.baud = 38400}));
  const int64_t byteNs = port.ByteTimeNs();
  const Bytes request = Request(kFuncRequestSettings);
  port.Put(request.data(), request.size());

  // All of the 89-byte reply but its last byte has arrived, and is read.
  clockNs = static_cast<int64_t>(request.size() + kOverallSettingsLength - 1) * byteNs;
  uint8_t byte = 0;
  std::size_t read = 0;
  while (port.TakeByte(byte)) {
    ++read;
  }
  ASSERT_EQ(read, kOverallSettingsLength - 1);
  ASSERT_EQ(port.InQueueUsed(), 0u);

  clockNs += byteNs;  // the EEX falls due now
  port.WaitForActivity(3000);
  // No entry at all means that the wait saw the byte when it looked at the line and returned
  // before sleeping.
  EXPECT_EQ(slept, std::vector<int64_t>{}) << "the wait slept through the byte it brought in";
  ASSERT_EQ(port.InQueueUsed(), 1u);
  ASSERT_TRUE(port.TakeByte(byte));
  EXPECT_EQ(byte, EEX);

  // With nothing on its way a wait sleeps to its limit; with a byte on its
  // way, until that byte is due (at least a millisecond).
  port.WaitForActivity(3000);
  EXPECT_EQ(slept, std::vector<int64_t>{3000});
  slept.clear();
  port.Put(request.data(), request.size());
  port.WaitForActivity(3000);
  // A byte at 38400 baud takes about 0.26 ms, which rounds up to 1. Rounded down it would be a
  // sleep of 0, and a waiting loop would spin without letting time pass.
  EXPECT_EQ(slept, std::vector<int64_t>{1});
}

}  // namespace
}  // namespace s9
