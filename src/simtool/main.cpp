// SPDX-License-Identifier: GPL-3.0-or-later
// s9link-sim: a virtual Akai S950 served on a pseudo-terminal or on JACK MIDI
// ports, so that the real programs can be run and tested without a sampler.
// The first line it prints is the device or line to open; it runs until
// interrupted.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/Version.h"
#include "core/link/BaudRates.h"
#include "core/link/LineDescription.h"
#include "core/link/SerialPort.h"
#include "core/sim/Fault.h"
#include "core/sim/LineRate.h"
#include "core/sim/VirtualSampler.h"
#include "simtool/JackServe.h"
#include "simtool/PtyRate.h"
#include "simtool/State.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// How often the computer's rate is looked at while the line is quiet.
constexpr int kIdleRateCheckMs = 20;
// A computer that writes without a pause keeps bytes waiting at every look;
// after this many reads in one wake-up the look counts all the same.
constexpr int kMostLookRounds = 8;
// The JACK client's name when --midi gives none.
constexpr char kJackClient[] = "s9link-sim";

const char kUsage[] =
    "usage: s9link-sim [--midi jack[:NAME]] [--baud N] [--channel N] [--memory WORDS]\n"
    "                  [--pace | --no-pace] [--fault FAULT]... [--state DIR] [--log FILE]\n"
    "\n"
    "Serves a virtual Akai S950 on a pseudo-terminal. The first line printed is\n"
    "the device to give s9link or s9link-cli (--port DEVICE). Stop it with Ctrl+C.\n"
    "\n"
    "  --midi jack[:NAME]  serve the sampler's MIDI ports instead, as the JACK\n"
    "                client NAME (default s9link-sim) with the MIDI ports in and\n"
    "                out; the first line printed is the line to give (--midi\n"
    "                jack:NAME). A JACK server must be running. The line is\n"
    "                paced at 31250 baud, as a MIDI cable is, unless --no-pace.\n"
    "  --baud N      the sampler's baud rate (default 38400, or the rate kept in\n"
    "                --state). As on a real sampler the computer must use the same\n"
    "                rate: at any other rate the line is garbled and nothing is\n"
    "                answered. An overall settings message (function 8) with a new\n"
    "                rate moves the sampler to it.\n"
    "  --channel N   the sampler's exclusive channel, 1 to 16 (default 1, or the\n"
    "                channel kept in --state). On a MIDI line it answers only\n"
    "                messages on that channel, as a real sampler does: at any\n"
    "                other --channel the computer gets no reply.\n"
    "  --memory WORDS the sampler's sample memory in words (default 512000, the\n"
    "                S950's standard 750 KB). A dump that no longer fits is\n"
    "                refused packet by packet with NAK; the words before stay.\n"
    "  --pace        send and take bytes at the pace of their baud rate (the\n"
    "                default on a MIDI line, at 31250 baud)\n"
    "  --no-pace     send and take bytes as fast as they come (the default on a\n"
    "                pseudo-terminal; on a MIDI line each JACK period carries\n"
    "                all the sampler has to send)\n"
    "  --fault FAULT make the sampler misbehave (repeatable); K counts packets\n"
    "                from 0, F is a function code, N how often (default 1, 0 = always):\n"
    "                  nak-packet:K[:N]  nak-dump-header[:N]  no-ack:K|header[:N]\n"
    "                  no-reply:F|dump[:N]  bad-checksum:K[:N]\n"
    "                  wrong-first-byte:F|dump[:N]  short-program-reply[:N]\n"
    "                  silence-after:N (messages; a sample being sent stays,\n"
    "                  with the words that arrived, none if only its header)\n"
    "                  realtime-bytes[:N] (MIDI clock, active sensing and a\n"
    "                  channel message in every message sent; MIDI only)\n"
    "                  dup-bytes:K:B, drop-bytes:K:B (the B bytes after packet\n"
    "                  K's block number arrive twice, or are lost; once)\n"
    "  --state DIR   load samples, programs and settings from DIR and save them\n"
    "                there on exit (.aki files, programs.prg, settings.syx)\n"
    "  --log FILE    write every message in and out, in hex, to FILE\n"
    "  --version     show the version and the licence\n";

volatile std::sig_atomic_t gStop = 0;

void OnSignal(int) {
  gStop = 1;
}

// The largest memory --memory takes (far beyond any S950's expansion).
constexpr long long kMostMemoryWords = 16LL * 1024 * 1024;

struct Options {
  std::optional<int> baud;
  std::optional<int> channel;  // 1..16
  std::optional<uint64_t> memoryWords;
  // Nothing: the line's own default (a pseudo-terminal unpaced, a MIDI line
  // paced as a cable would be).
  std::optional<bool> pace;
  std::vector<s9::Fault> faults;
  std::optional<std::string> stateDir;
  std::optional<std::string> logFile;
  std::optional<std::string> jackClient;
};

int Usage(const char* problem) {
  std::fprintf(stderr, "s9link-sim: %s\n\n%s", problem, kUsage);
  return kExitUsage;
}

// A byte on its way: when it is due at the far end, and the rate it was sent at.
struct InFlight {
  Clock::time_point due;
  uint8_t byte = 0;
  int baud = 0;
};

// Bytes on their way, in order.
struct Line {
  std::deque<InFlight> bytes;
  Clock::time_point lastDue{};

  // With pacing each byte takes ten bit times of the rate it is sent at.
  void Add(std::span<const uint8_t> data, Clock::time_point now, int baud, bool pace) {
    const Clock::duration byteTime =
        pace && baud > 0 ? std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(
                               1'000'000'000LL * s9::kLineBitsPerByte / baud))
                         : Clock::duration::zero();
    for (const uint8_t b : data) {
      lastDue = std::max(now, lastDue) + byteTime;
      bytes.push_back({lastDue, b, baud});
    }
  }
  // The bytes due by `now`, in runs sent at one rate each.
  std::vector<std::pair<int, std::vector<uint8_t>>> TakeDue(Clock::time_point now) {
    std::vector<std::pair<int, std::vector<uint8_t>>> runs;
    while (!bytes.empty() && bytes.front().due <= now) {
      if (runs.empty() || runs.back().first != bytes.front().baud) {
        runs.emplace_back(bytes.front().baud, std::vector<uint8_t>{});
      }
      runs.back().second.push_back(bytes.front().byte);
      bytes.pop_front();
    }
    return runs;
  }
};

// Tells the log when the sampler moves to a new rate, and when the two ends
// of the line start or stop agreeing on the rate.
class RateReport {
 public:
  RateReport(std::ofstream& log, int samplerBaud) : log_(log), samplerBaud_(samplerBaud) {}

  void SamplerRate(int samplerBaud) {
    if (samplerBaud != samplerBaud_) {
      Write("# the sampler now runs at " + std::to_string(samplerBaud) + " baud");
      samplerBaud_ = samplerBaud;
    }
  }

  // Bytes cross the line from one end to the other.
  void Crossing(int computerBaud) {
    const bool garbled = computerBaud != samplerBaud_;
    if (garbled && (!garbled_ || computerBaud != computerBaud_)) {
      Write("# the computer is at " + std::to_string(computerBaud) + " baud, the sampler at " +
            std::to_string(samplerBaud_) + " baud: the line is garbled");
    } else if (!garbled && garbled_) {
      Write("# the computer and the sampler both run at " + std::to_string(samplerBaud_) + " baud");
    }
    garbled_ = garbled;
    computerBaud_ = computerBaud;
  }

 private:
  void Write(const std::string& line) {
    if (log_.is_open()) {
      log_ << line << '\n';
      log_.flush();
    }
  }

  std::ofstream& log_;
  int samplerBaud_;
  int computerBaud_ = 0;
  bool garbled_ = false;
};

std::string Hex(std::span<const uint8_t> bytes) {
  std::string out;
  char digits[4];
  for (const uint8_t b : bytes) {
    std::snprintf(digits, sizeof digits, "%02X ", b);
    out += digits;
  }
  if (!out.empty()) {
    out.pop_back();
  }
  return out;
}

bool WriteAll(int fd, const uint8_t* data, std::size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) {
        continue;
      }
      if (errno == EAGAIN) {
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, 100);
        continue;
      }
      return false;
    }
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Reads all that waits on the line from the computer, then looks at the
// computer's settings; bytes that came while it looked are read too and it
// looks again, so that the look ends the span in which all of them were
// written.
std::vector<uint8_t> TakeArrived(int master, s9sim::ComputerRate& rate,
                                 std::vector<uint8_t>& buffer) {
  std::vector<uint8_t> arrived;
  for (int round = 1;; ++round) {
    for (;;) {
      const ssize_t n = read(master, buffer.data(), buffer.size());
      if (n <= 0) {
        break;
      }
      arrived.insert(arrived.end(), buffer.begin(), buffer.begin() + n);
    }
    if (rate.Look(round == kMostLookRounds)) {
      return arrived;
    }
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  Options opt;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return kExitOk;
    } else if (arg == "--version") {
      std::fputs(s9::VersionText("s9link-sim").c_str(), stdout);
      return kExitOk;
    } else if (arg == "--midi") {
      const char* v = value();
      const std::string line = v ? v : "";
      // "jack" alone serves under the simulator's own name.
      opt.jackClient =
          line == "jack" ? std::optional<std::string>(kJackClient) : s9::JackClientOf(line);
      if (!opt.jackClient) {
        return Usage("--midi needs jack or jack:NAME");
      }
    } else if (arg == "--pace") {
      opt.pace = true;
    } else if (arg == "--no-pace") {
      opt.pace = false;
    } else if (arg == "--baud") {
      const char* v = value();
      opt.baud = v ? s9::ParseBaud(v) : std::nullopt;
      if (!opt.baud) {
        return Usage("--baud needs a rate from 300 to 115200");
      }
    } else if (arg == "--channel") {
      const char* v = value();
      opt.channel = v ? s9::ParseExclusiveChannel(v) : std::nullopt;
      if (!opt.channel) {
        return Usage("--channel needs a channel from 1 to 16");
      }
    } else if (arg == "--memory") {
      const char* v = value();
      char* end = nullptr;
      const long long words = v ? std::strtoll(v, &end, 10) : -1;
      if (!v || *v == '\0' || *end != '\0' || words < 0 || words > kMostMemoryWords) {
        return Usage("--memory needs a number of sample words from 0 to 16777216, e.g. 512000");
      }
      opt.memoryWords = static_cast<uint64_t>(words);
    } else if (arg == "--fault") {
      const char* v = value();
      const auto fault = v ? s9::ParseFault(v) : std::nullopt;
      if (!fault) {
        return Usage("--fault needs a fault such as nak-packet:5:3 or no-reply:3");
      }
      opt.faults.push_back(*fault);
    } else if (arg == "--state") {
      const char* v = value();
      if (!v) {
        return Usage("--state needs a folder");
      }
      opt.stateDir = v;
    } else if (arg == "--log") {
      const char* v = value();
      if (!v) {
        return Usage("--log needs a file");
      }
      opt.logFile = v;
    } else {
      return Usage(("unknown option \"" + arg + "\"").c_str());
    }
  }

  s9::VirtualSampler sampler =
      opt.stateDir ? s9::VirtualSampler() : s9::VirtualSampler::WithDemoContent();
  if (opt.stateDir) {
    std::vector<std::string> warnings;
    std::string error;
    const bool loaded = s9sim::LoadState(*opt.stateDir, sampler, warnings, error);
    for (const auto& w : warnings) {
      std::fprintf(stderr, "s9link-sim: %s\n", w.c_str());
    }
    if (!loaded) {
      // Nothing is served, and so nothing is saved over the folder.
      std::fprintf(stderr, "s9link-sim: %s\n", error.c_str());
      return kExitFailure;
    }
  }
  if (opt.baud) {
    sampler.SetBaud(static_cast<uint32_t>(*opt.baud));
  }
  if (opt.channel) {
    s9::OverallSettings settings = sampler.Settings();
    settings.exclusiveChannel = s9::LineDescription::Midi({}, *opt.channel).ExclusiveChannelByte();
    sampler.SetSettings(settings);
  }
  if (opt.memoryWords) {
    sampler.SetMemoryWords(*opt.memoryWords);
  }
  if (opt.jackClient) {
    sampler.SetPort(s9::SamplerPort::kMidi);
  }
  for (const auto& f : opt.faults) {
    sampler.AddFault(f);
  }
  std::ofstream log;
  if (opt.logFile) {
    log.open(*opt.logFile, std::ios::trunc);
    if (!log) {
      std::fprintf(stderr, "s9link-sim: cannot write the log file %s\n", opt.logFile->c_str());
      return kExitFailure;
    }
    sampler.SetObserver([&log](s9::MessageDirection dir, std::span<const uint8_t> bytes) {
      log << (dir == s9::MessageDirection::kFromComputer ? "> " : "< ") << Hex(bytes) << '\n';
      log.flush();
    });
  }

  const auto saveState = [&]() {
    std::string error;
    if (opt.stateDir && !s9sim::SaveState(*opt.stateDir, sampler, error)) {
      std::fprintf(stderr, "s9link-sim: the state was not saved: %s\n", error.c_str());
      return false;
    }
    return true;
  };
  if (opt.jackClient) {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    const int status = s9sim::ServeOnJack(sampler, *opt.jackClient, opt.pace.value_or(true), gStop);
    return saveState() ? status : kExitFailure;
  }

  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::fprintf(stderr, "s9link-sim: cannot create a pseudo-terminal: %s\n", std::strerror(errno));
    return kExitFailure;
  }
  const char* device = ptsname(master);
  // Holding the device open ourselves keeps the pseudo-terminal alive between
  // clients, and lets us put it in raw mode: every byte passes unchanged.
  const int slave = device ? open(device, O_RDWR | O_NOCTTY) : -1;
  termios raw{};
  if (slave < 0 || tcgetattr(slave, &raw) != 0) {
    std::fprintf(stderr, "s9link-sim: cannot open the pseudo-terminal: %s\n", std::strerror(errno));
    return kExitFailure;
  }
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);

  std::printf("%s\n", device);
  std::fflush(stdout);

  s9sim::ComputerRate computerRate(master);
  RateReport rates(log, static_cast<int>(sampler.Baud()));
  Line toSampler;
  Line toComputer;
  std::vector<uint8_t> buffer(4096);
  const bool pace = opt.pace.value_or(false);
  int status = kExitOk;
  std::optional<Clock::time_point> lastToSampler;  // when bytes last reached the sampler
  while (!gStop) {
    const Clock::time_point now = Clock::now();
    // Bytes from the computer reach the sampler at the pace of the rate they
    // were sent at, and the sampler reads them at its own rate, which a
    // function 8 message among them may change.
    for (const auto& [baud, run] : toSampler.TakeDue(now)) {
      rates.Crossing(baud);
      // A pause longer than a byte's time and kLineQuietNs tells the sampler
      // where a resent packet begins.
      const auto quiet =
          std::chrono::nanoseconds(s9::VirtualSampler::kLineQuietNs +
                                   (baud > 0 ? 1'000'000'000LL * s9::kLineBitsPerByte / baud : 0));
      if (lastToSampler && now - *lastToSampler > quiet) {
        sampler.LineQuiet();
      }
      lastToSampler = now;
      s9::SendToSampler(sampler, run, baud);
      rates.SamplerRate(static_cast<int>(sampler.Baud()));
    }
    if (sampler.OutputSize() > 0) {
      // Replies go out at the sampler's rate.
      toComputer.Add(sampler.TakeOutput(), now, static_cast<int>(sampler.Baud()), pace);
    }
    // Each byte is read at the rate the computer listens at when it arrives:
    // a program that has moved to another rate, or closed the device, meanwhile
    // reads the rest of a reply as noise.
    std::vector<uint8_t> out;
    for (const auto& [baud, run] : toComputer.TakeDue(now)) {
      const int listening = computerRate.Listening(baud);
      rates.Crossing(listening);
      s9::ReadAtRate(run, baud, listening, out);
    }
    if (!out.empty() && !WriteAll(master, out.data(), out.size())) {
      std::fprintf(stderr, "s9link-sim: cannot write to the pseudo-terminal: %s\n",
                   std::strerror(errno));
      status = kExitFailure;
      break;
    }

    // While nothing moves the simulator still wakes now and then, to look at
    // the computer's settings: the shorter the span between two looks, the
    // less a change of rate within it can hide.
    int timeoutMs = kIdleRateCheckMs;
    for (const Line* line : {&toSampler, &toComputer}) {
      if (!line->bytes.empty()) {
        const auto wait =
            std::chrono::ceil<std::chrono::milliseconds>(line->bytes.front().due - Clock::now());
        const int ms = static_cast<int>(std::max<int64_t>(0, wait.count()));
        timeoutMs = std::min(timeoutMs, ms);
      }
    }
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) < 0 && errno != EINTR) {
      status = kExitFailure;
      break;
    }
    // At every wake-up: all that waits, then a look at the rate it was sent at.
    const std::vector<uint8_t> arrived = TakeArrived(master, computerRate, buffer);
    if (!arrived.empty()) {
      toSampler.Add(arrived, Clock::now(), computerRate.RateOfBytesRead(), pace);
    }
  }

  // What the computer sent before the stop is on its way to the sampler
  // (with pacing a put's last message, the one that names the sample, takes
  // tens of milliseconds): the sampler takes all of it before its state is
  // saved, as it would have a moment later.
  const std::vector<uint8_t> last = TakeArrived(master, computerRate, buffer);
  toSampler.Add(last, Clock::now(), computerRate.RateOfBytesRead(), false);
  for (const auto& [baud, run] : toSampler.TakeDue(Clock::time_point::max())) {
    s9::SendToSampler(sampler, run, baud);
  }
  close(slave);
  close(master);
  if (!saveState()) {
    return kExitFailure;
  }
  return status;
}
