// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/link/Machine.h"
#include "core/sample/SampParms.h"
#include "support/Bytes.h"
#include "support/RecordingFrontend.h"
#include "support/ScriptedPort.h"
#include "support/WireMessages.h"

namespace s9 {
namespace {

using test::Hex;
using test::kCatalogRequest;
using test::RecordingFrontend;
using test::ScriptedPort;

// Feeds hand-built catalog and sample header replies through a scripted serial port into a real
// Machine, then checks return codes, logged lines and the resulting tables. A test first scripts
// the request it expects with the bytes to answer, then calls the Machine, since the answer has to
// be waiting when the request goes out. The port, the recording frontend, the Machine and the
// catalog tables belong to the fixture and keep their state within one test, so tests with several
// steps clear the log between them. Replies that arrive over time come from a wait callback that
// moves the port's clock by hand.
struct Entry {
  char kind;
  int index;
  std::string name;  // up to ten bytes, blank-padded on the wire
};

// The frame is 7 header bytes, 12 bytes per entry and 2 closing bytes, so n entries make 9 + 12n
// bytes: 21 for one, 33 for two. A non-zero extra puts that many zero bytes after the last entry,
// which breaks this length rule while the frame still ends in EEX.
std::vector<uint8_t> CatalogReply(const std::vector<Entry>& entries, std::size_t extra = 0) {
  std::vector<uint8_t> reply = Hex("F0 47 00 0B 40 00 00");
  for (const auto& e : entries) {
    reply.push_back(static_cast<uint8_t>(e.kind));
    reply.push_back(static_cast<uint8_t>(e.index));
    std::string name = e.name;
    // Pads to the fixed field width, and would also cut a longer name to ten bytes, so an entry
    // cannot change the 12-byte step.
    name.resize(10, ' ');
    reply.insert(reply.end(), name.begin(), name.end());
  }
  reply.insert(reply.end(), extra, 0x00);
  reply.push_back(0x00);  // the byte before EEX is not examined
  reply.push_back(EEX);
  return reply;
}

// The fixture has the same name as the table type, which is why the member below has to be written
// s9::Catalog.
class Catalog : public ::testing::Test {
 protected:
  // The rate matters to later checks: it appears in the connection hint of the failed search and
  // sets the packet time in the noise test.
  Catalog() { machine.ConfigurePort(38400); }

  // Scripts exactly one exchange. Tests that expect a second request script it themselves.
  int Get(const std::vector<uint8_t>& reply, bool print = true) {
    port.Script(kCatalogRequest, reply);
    return machine.GetCatalog(print, false, catalog);
  }

  ScriptedPort port;
  RecordingFrontend fe;
  // Holds references to port and fe, so it must stay declared after them: members are built in
  // declaration order and destroyed in reverse.
  Machine machine{port, fe};
  s9::Catalog catalog;
};

// The sample comes first on the wire, so the expected order of the printed lines shows that
// printing goes by kind and not by reply order.
TEST_F(Catalog, PrintsProgramsFirst) {
  ASSERT_EQ(Get(CatalogReply({{'S', 5, "KICK"}, {'P', 0, "PROG 1"}})), 0);
  EXPECT_EQ(fe.lines,
            (std::vector<std::string>{"Programs:", "0:\"PROG 1\"", "Samples:", "5:\"KICK\""}));
  EXPECT_EQ(catalog.samples, (std::vector<NamedIndex>{{"KICK", 5}}));
  EXPECT_EQ(catalog.programs, (std::vector<NamedIndex>{{"PROG 1", 0}}));
  EXPECT_TRUE(port.ScriptDone());
}

// The first call fills both tables, so the zero sizes at the end prove that the 9-byte reply, 9 +
// 12 * 0, cleared them.
TEST_F(Catalog, EmptyReplyEmptiesBothTables) {
  ASSERT_EQ(Get(CatalogReply({{'S', 1, "A"}, {'P', 2, "B"}}), false), 0);
  ASSERT_EQ(Get(Hex("F0 47 00 0B 40 00 00 00 F7"), false), 0);
  EXPECT_EQ(fe.lines, std::vector<std::string>{"no Samples or programs in S950!"});
  EXPECT_EQ(catalog.samples.size(), 0u);
  EXPECT_EQ(catalog.programs.size(), 0u);
}

// The odd entry sits between the two known ones: it must be stepped over by its full 12 bytes, or
// the program after it would be misread.
TEST_F(Catalog, OtherKindsAreIgnored) {
  ASSERT_EQ(Get(CatalogReply({{'S', 0, "A"}, {'X', 1, "ODD"}, {'P', 2, "B"}}), false), 0);
  EXPECT_EQ(catalog.samples.size(), 1u);
  EXPECT_EQ(catalog.programs.size(), 1u);
  EXPECT_TRUE(fe.lines.empty());
}

// The program follows 120 samples, so reading has to go on after the sample table is full at S99.
// The indexes stop at 119 (0x77), well below the 0xF7 that would end the reply early.
TEST_F(Catalog, TablesKeepTheFirstHundredOfEachKind) {
  std::vector<Entry> entries;
  for (int i = 0; i < 120; ++i) {
    entries.push_back({'S', i, "S" + std::to_string(i)});
  }
  entries.push_back({'P', 7, "LAST"});
  ASSERT_EQ(Get(CatalogReply(entries), false), 0);
  EXPECT_EQ(catalog.samples.size(), 100u);
  EXPECT_EQ(catalog.samples[99].name, "S99");
  EXPECT_EQ(catalog.programs.size(), 1u);
}

// The explicit length 6 keeps the bytes after the NUL in the string. " LEAD  PAD" fills all ten
// bytes, so it has no padding to lose and its leading and inner blanks must survive.
TEST_F(Catalog, NamesStopAtNulAndLoseTrailingBlanks) {
  ASSERT_EQ(Get(CatalogReply(
                    {{'S', 0, "ABC"}, {'S', 1, std::string("AB\0XYZ", 6)}, {'S', 2, " LEAD  PAD"}}),
                false),
            0);
  EXPECT_EQ(catalog.samples, (std::vector<NamedIndex>{{"ABC", 0}, {"AB", 1}, {" LEAD  PAD", 2}}));
}

// Every reply that is no whole catalog: the request goes once more, then the
// command fails with the reply's own message (never as a timeout, never as
// fewer entries), and the tables keep what the last whole catalog said.
struct RefusedReply {
  // Becomes the last part of the test's name, so it must be unique and made of letters and digits
  // only.
  const char* name;
  std::vector<uint8_t> first;
  std::optional<std::vector<uint8_t>> second;  // the answer to the retry; none: no retry
  int code;
  // The whole log in order: what the link reports, the retry notice, then the line LogCatalogError
  // adds for the final code.
  std::vector<std::string> lines;
};

const std::string kBadLengthLine =
    "catalog cut short or garbled: the reply holds no whole number of entries, so it would list "
    "the wrong samples and programs. A name with a byte of 0xF7 or above, or a noisy line, does "
    "this: rename such a sample or program on the sampler, or check the cable, and try again.";
const std::string kGarbledLine =
    "incorrect catalog received! The sampler's reply was garbled, also when asked again: check "
    "the cable and that the baud rate is the sampler's, then try again.";
// The link logs both lines, in this order, when the first byte is not BEX; here that byte is the
// 0x41 put before a good reply.
const std::string kNoMessage[] = {
    "expected BEX but got: 0x41",
    "machine seems to be sending to us as a master... cycle its power and try again!"};

std::string Retry(const std::string& what) {
  return "catalog reply garbled (" + what + "): asking the sampler again...";
}

std::vector<uint8_t> Without(std::vector<uint8_t> bytes, std::size_t at) {
  bytes.erase(bytes.begin() + static_cast<long>(at));
  return bytes;
}

std::vector<uint8_t> Joined(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Builds the table of replies, first attempt and retry. The two names with a high byte are written
// as split literals because a hex escape takes in each hex digit that follows: "\xF7CK" would read
// the C as part of the number.
std::vector<RefusedReply> RefusedReplies() {
  const auto good = CatalogReply({{'S', 0, "NEW"}, {'P', 1, "PROG"}});
  const auto goodAfterGarbage = Joined({0x41}, good);
  // A name byte 0xF7 ends the reply after "K": F0 47 00 0B 40 00 00 53 00 4B F7.
  const auto cut = CatalogReply({{'S', 0,
                                  "K\xF7"
                                  "CK"},
                                 {'S', 1, "SNARE"}});
  // A MIDI line drops a name byte 0xF8: every later entry moves by one.
  const auto dropped = Without(CatalogReply({{'S', 0,
                                              "A\xF8"
                                              "B"},
                                             {'S', 1, "SNARE"}}),
                               10);
  // Removes the filler byte before EEX, so the frame still ends properly and only its length is
  // wrong: 33 - 1 = 32.
  const auto shortByOne = Without(good, good.size() - 2);
  const auto longByOne = CatalogReply({{'S', 0, "NEW"}, {'P', 1, "PROG"}}, 1);
  // With BEX in front and no EEX anywhere, this is more than the receive buffer holds, so the
  // receive ends by overrun and not at an end byte.
  const std::vector<uint8_t> endless(Machine::TempArrayCapacity + 1, 0x20);
  return {
      {"ShortByOne",
       shortByOne,
       shortByOne,
       kCatalogBadLength,
       {Retry("32 bytes, not 9 + 12 per entry"), kBadLengthLine}},
      {"LongByOne",
       longByOne,
       longByOne,
       kCatalogBadLength,
       {Retry("34 bytes, not 9 + 12 per entry"), kBadLengthLine}},
      {"F7InsideAName",
       cut,
       cut,
       kCatalogBadLength,
       {Retry("11 bytes, not 9 + 12 per entry"), kBadLengthLine}},
      {"ADroppedByte",
       dropped,
       dropped,
       kCatalogBadLength,
       {Retry("32 bytes, not 9 + 12 per entry"), kBadLengthLine}},
      {"LongerThanAnyMessage",
       Joined({BEX}, endless),
       Joined({BEX}, endless),
       kCatalogBadLength,
       {"receive buffer overrun!", Retry("longer than any message"), "receive buffer overrun!",
        kBadLengthLine}},
      {"GarbageFirstThenAGoodReply",
       goodAfterGarbage,
       good,
       kCatalogRead,
       {kNoMessage[0], kNoMessage[1], Retry("not a message")}},
      {"GarbageFirstEveryTime",
       goodAfterGarbage,
       goodAfterGarbage,
       kCatalogGarbled,
       {kNoMessage[0], kNoMessage[1], Retry("not a message"), kNoMessage[0], kNoMessage[1],
        kGarbledLine}},
      {"NotFunction11",
       Hex("F0 47 00 0A 40 00 00 00 F7"),
       Hex("F0 47 00 0A 40 00 00 00 F7"),
       kCatalogGarbled,
       {Retry("not a catalog"), kGarbledLine}},
      {"ShorterThanNineBytes",
       Hex("F0 47 00 0B 40 00 F7"),
       Hex("F0 47 00 0B 40 00 F7"),
       kCatalogGarbled,
       {Retry("not a catalog"), kGarbledLine}},
      {"NoReply", {}, std::nullopt, kCatalogTimeout, {"timeout receiving catalog!"}},
  };
}

// Adds only the parameter interface, because Catalog already derives from ::testing::Test and
// TestWithParam would bring in that base a second time.
class CatalogReplies : public Catalog, public ::testing::WithParamInterface<RefusedReply> {};

TEST_P(CatalogReplies, AreReadWholeOrRefused) {
  const RefusedReply& row = GetParam();
  // Puts a known entry in the tables first. Without it, a refused reply that wrongly cleared them
  // could not be told from one that left them alone.
  ASSERT_EQ(Get(CatalogReply({{'S', 3, "KEEP"}}), false), 0);
  fe.lines.clear();
  port.Script(kCatalogRequest, row.first);
  if (row.second) {
    port.Script(kCatalogRequest, *row.second);
  }
  const int code = machine.GetCatalog(false, false, catalog);
  machine.LogCatalogError(code);
  EXPECT_EQ(code, row.code);
  EXPECT_EQ(fe.lines, row.lines);
  if (code == kCatalogRead) {
    EXPECT_EQ(catalog.samples, (std::vector<NamedIndex>{{"NEW", 0}}));
    EXPECT_EQ(catalog.programs, (std::vector<NamedIndex>{{"PROG", 1}}));
  } else {
    EXPECT_EQ(catalog.samples, (std::vector<NamedIndex>{{"KEEP", 3}}))
        << "a refused reply changes nothing";
    EXPECT_TRUE(catalog.programs.empty());
  }
  EXPECT_TRUE(port.ScriptDone()) << "one retry, and only for a reply that came";
  EXPECT_TRUE(port.incoming.empty()) << "the rest of a refused reply is drained";
  // Every caller that looks a sample up fails too, never taking the sampler for empty.
  if (code != kCatalogRead) {
    // The search sends its own catalog request, and its own retry, so the same exchange is
    // scripted again. It must give -1, a failed read, and not the -3 that means the name is
    // absent.
    port.Script(kCatalogRequest, row.first);
    if (row.second) {
      port.Script(kCatalogRequest, *row.second);
    }
    EXPECT_EQ(machine.FindSampleInCatalog("KEEP"), -1);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, CatalogReplies, ::testing::ValuesIn(RefusedReplies()),
                         [](const auto& info) { return std::string(info.param.name); });

// A reply the sampler sent at another rate than the computer listens at
// comes as noise, for as long as the reply takes to cross the line. Whatever
// the link makes of its first bytes, the rest still arrives after the link
// has given up on it; it is dropped before the request goes out again, so the
// second request reads its own answer and not the noise, even noise that
// looks like a catalog.
TEST_F(Catalog, TheRestOfAGarbledReplyIsDroppedBeforeTheRequestGoesAgain) {
  // After one stray byte this is a well-formed 21-byte catalog holding sample 7, "NOISE". If it
  // were taken as the answer, the table check at the end would find NOISE in place of KICK.
  const auto noise = Hex("3F F0 47 00 0B 40 00 00 53 07 4E 4F 49 53 45 20 20 20 20 20 00 F7");
  constexpr int64_t kByteGapMs = 2;
  // The time one data packet takes on the line, at ten bit times per byte and 38400 bits per
  // second, in whole milliseconds.
  const int64_t packetMs = static_cast<int64_t>(kDataPacketLength) * 10 * 1000 / 38400;
  // Two ways for the first bytes to fail: no BEX at all, or a complete frame that is no catalog.
  // Both must lead to the same drain before the retry.
  struct Case {
    const char* what;
    std::vector<uint8_t> start;
    std::vector<std::string> lines;
  } cases[] = {
      {"no BEX",
       Hex("FC 1F"),
       {"expected BEX but got: 0xFC",
        "machine seems to be sending to us as a master... cycle its power and try again!",
        "catalog reply garbled (not a message): asking the sampler again..."}},
      {"framed, no catalog",
       Hex("F0 1F 7E F7"),
       {"catalog reply garbled (not a catalog): asking the sampler again..."}},
  };
  for (const auto& c : cases) {
    fe.lines.clear();
    const int64_t start = port.now;
    std::size_t tailSent = 0;
    // Sent bytes add up over both cases, so the count before this case is kept and the second
    // request is recognised as the one that takes it past requests + 1.
    const std::size_t requests = port.sent.size() / kCatalogRequest.size();
    bool answered = false;
    // Each wait lasts until the next byte arrives: a byte of the noise every
    // 2 ms, and the sampler's answer to the second request 5 ms after it.
    port.onWait = [&](int64_t now) {
      // The noise goes first, one byte per wait, at 2, 4, up to 44 ms after the start for its 22
      // bytes. Taking the later of now and the due time keeps the clock from running backwards.
      if (tailSent < noise.size()) {
        port.now = std::max(now, start + kByteGapMs * static_cast<int64_t>(tailSent + 1));
        port.Incoming({noise[tailSent++]});
      } else if (!answered && port.sent.size() / kCatalogRequest.size() > requests + 1) {
        answered = true;
        port.now = std::max(now, port.putTimes.back() + 5);
        port.Incoming(CatalogReply({{'S', 0, "KICK"}}));
      }
    };
    port.Script(kCatalogRequest, c.start);
    // Scripted without an answer, because the callback delivers that one once it sees the second
    // request.
    port.Script(kCatalogRequest);
    EXPECT_EQ(machine.GetCatalog(false, false, catalog), 0) << c.what;
    EXPECT_EQ(fe.lines, c.lines) << c.what;
    EXPECT_EQ(tailSent, noise.size())
        << c.what << ": the request went again before the noise ended";
    // The last noise byte is due at 44 ms, so the second request may go no sooner than 44 ms plus
    // one packet time.
    EXPECT_GE(port.putTimes.back(),
              start + kByteGapMs * static_cast<int64_t>(noise.size()) + packetMs)
        << c.what << ": the line is quiet for a packet's time";
    EXPECT_TRUE(answered) << c.what;
    EXPECT_EQ(catalog.samples, (std::vector<NamedIndex>{{"KICK", 0}})) << c.what;
    EXPECT_TRUE(port.ScriptDone()) << c.what;
    // The callback holds references to variables of this loop pass, so it must be removed before
    // they go out of scope.
    port.onWait = nullptr;
  }
}

// A line that never falls quiet holds the user no longer than a stop request:
// the drain after a garbled reply ends there (the one after a stopped
// transfer does not, as its own clean-up).
TEST_F(Catalog, AStopEndsTheDrainOfNoiseThatNeverEnds) {
  const int64_t start = port.now;
  int64_t bytes = 0;
  // Each wait brings another byte, so the line never falls quiet and only the stop can end the
  // drain. The stop is asked for once 100 ms have passed, around the fiftieth byte, and the call
  // must return before 200 ms.
  port.onWait = [&](int64_t now) {
    ++bytes;
    port.now = std::max(now, start + 2 * bytes);
    port.Incoming({0x3F});
    if (port.now - start >= 100) {
      machine.RequestAbort();
    }
  };
  EXPECT_EQ(Get(Hex("FC 1F"), false), -3);
  EXPECT_LT(port.now - start, 200);
  port.onWait = nullptr;
  // Clears the stop, which otherwise stays set on the machine after the call has returned.
  machine.ForgetStopRequest();
}

// Ties the bare numbers to their texts, and checks that code 0, a catalog read well, logs nothing.
TEST_F(Catalog, MenuLinesForFailures) {
  const std::pair<int, std::string> cases[] = {
      {-2, "transmit timeout requesting catalog!"},
      {-3, "timeout receiving catalog!"},
      {-4, kGarbledLine},
      {-5, kBadLengthLine},
  };
  for (const auto& [code, line] : cases) {
    fe.lines.clear();
    machine.LogCatalogError(code);
    EXPECT_EQ(fe.lines, std::vector<std::string>{line});
  }
  fe.lines.clear();
  machine.LogCatalogError(0);
  EXPECT_TRUE(fe.lines.empty());
}

// Blanks at the end of the wanted name do not count, so "PIANO  " finds index 4. A different case,
// a shorter name or a longer one gives -3.
TEST_F(Catalog, FindSampleIsExactAndCaseSensitive) {
  const auto reply = CatalogReply({{'S', 4, "PIANO"}, {'S', 9, "PIANO 2"}});
  struct Case {
    std::string name;
    int result;
  } cases[] = {{"PIANO  ", 4}, {"PIANO 2", 9}, {"piano", -3}, {"PIAN", -3}, {"PIANO 23", -3}};
  for (const auto& c : cases) {
    port.Script(kCatalogRequest, reply);
    EXPECT_EQ(machine.FindSampleInCatalog(c.name), c.result) << '"' << c.name << '"';
  }
  // Scripted replies take no time here, so the clock shows just the delays: 25 ms for each of the
  // five searches, 125 ms in all.
  EXPECT_EQ(port.now, 25 * 5) << "each search waits the lead delay";
}

// With samples 0 to 2 present, a new name gets 3. Programs do not count, so a sampler that holds
// only programs still gives 0.
TEST_F(Catalog, GetSampleIndexGivesTheNextNumberForANewName) {
  const auto three = CatalogReply({{'S', 0, "A"}, {'S', 1, "B"}, {'S', 2, "C"}});
  port.Script(kCatalogRequest, three);
  EXPECT_EQ(machine.GetSampleIndex("NEW"), 3);
  EXPECT_TRUE(fe.lines.empty());

  port.Script(kCatalogRequest, Hex("F0 47 00 0B 40 00 00 00 F7"));
  EXPECT_EQ(machine.GetSampleIndex("NEW"), 0);
  EXPECT_EQ(fe.lines, std::vector<std::string>{"no Samples or programs in S950!"})
      << "an empty sampler says so even when nothing is printed";
  fe.lines.clear();
  port.Script(kCatalogRequest, CatalogReply({{'P', 0, "P"}}));
  EXPECT_EQ(machine.GetSampleIndex("NEW"), 0) << "programs only";
  EXPECT_TRUE(fe.lines.empty());

  // A name that exists gives its own index and a log line, so a caller can tell overwriting from
  // adding only by that line or by knowing the count.
  port.Script(kCatalogRequest, three);
  EXPECT_EQ(machine.GetSampleIndex("B   "), 1);
  EXPECT_EQ(fe.lines, std::vector<std::string>{"found sample \"B\" at index 1"});

  fe.lines.clear();
  // A failed read gives -1, which must stay distinct from 0, the valid index for the first sample.
  // The name is logged without its trailing blank.
  port.Script(kCatalogRequest);  // no answer
  EXPECT_EQ(machine.GetSampleIndex("B "), -1);
  EXPECT_EQ(fe.lines, (std::vector<std::string>{"catalog search error for: \"B\"",
                                                "check RS232 connection and/or baud-rate: 38400"}));
}

// --- The sample header request -------------------------------------------------

std::vector<uint8_t> HeaderReply() {
  SampParms rec;
  CopyName("KICK", rec.name);
  rec.length = 1000;
  std::array<uint8_t, kSampleHeaderLength> msg{};
  SampParmsToArray(rec, 2, msg);
  return {msg.begin(), msg.end()};
}

// Bytes are removed or added at position 100, inside the message, so BEX and EEX stay in place and
// only the length differs. Flipping one bit at position 40 keeps the length and must fail on the
// checksum, with -5.
TEST_F(Catalog, LoadSampParmsChecksLengthAndChecksum) {
  const auto good = HeaderReply();
  auto shorter = good;
  shorter.erase(shorter.begin() + 100);
  auto longer = good;
  longer.insert(longer.begin() + 100, 0x00);
  auto changed = good;
  changed[40] ^= 0x01;
  auto badChecksum = good;  // a length error is reported before the checksum
  badChecksum.erase(badChecksum.begin() + 100);
  badChecksum[100] ^= 0x01;
  struct Case {
    const char* what;
    std::vector<uint8_t> reply;
    int code;
  } cases[] = {
      {"good", good, 0},        {"128 bytes", shorter, -4},         {"130 bytes", longer, -4},
      {"changed", changed, -5}, {"short+changed", badChecksum, -4}, {"silence", {}, -3},
  };
  for (const auto& c : cases) {
    // The sixth byte, 02, is the sample number and matches the argument of the call below.
    port.Script(Hex("F0 47 00 04 40 02 00 F7"), c.reply);
    EXPECT_EQ(machine.LoadSampParmsToTempArray(2), c.code) << c.what;
  }
  EXPECT_TRUE(port.ScriptDone());
}

// Escape during either request: the receive's own line is all the log says,
// never a timeout (which would send the user looking at the cable).
TEST_F(Catalog, AStoppedRequestIsReportedAsAStop) {
  // One stop request covers both commands: it is still in force when the catalog is asked for,
  // which is why the same line is expected twice.
  machine.RequestAbort();
  port.Script(Hex("F0 47 00 04 40 02 00 F7"), HeaderReply());
  const int header = machine.LoadSampParmsToTempArray(2);
  EXPECT_EQ(header, -1);
  ReportSampParmsError(header, fe);
  port.Script(kCatalogRequest, CatalogReply({{'S', 3, "KEEP"}}));
  const int code = machine.GetCatalog(false, false, catalog);
  machine.LogCatalogError(code);
  EXPECT_EQ(fe.lines,
            (std::vector<std::string>{"receive aborted by user!", "receive aborted by user!"}));
  EXPECT_TRUE(port.ScriptDone());
}

// The exception does not leave the call: it becomes code -6 and its text is kept for the caller.
// Taking the text also clears it, so a second take gives an empty string.
TEST_F(Catalog, LoadSampParmsReportsAPortFailureAsAnException) {
  port.failOpen = true;
  EXPECT_EQ(machine.LoadSampParmsToTempArray(0), -6);
  EXPECT_TRUE(fe.lines.empty()) << "the caller reports the code, then the text";
  EXPECT_EQ(machine.TakeExceptionText(), "no port selected");
  EXPECT_EQ(machine.TakeExceptionText(), "");
}

}  // namespace
}  // namespace s9
