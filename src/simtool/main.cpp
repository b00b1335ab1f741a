// s9link-sim: a virtual Akai S950 served on a pseudo-terminal, so that the real
// programs can be run and tested without a sampler. The first line it prints
// is the device to open; it runs until interrupted.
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

#include "core/sim/Fault.h"
#include "core/sim/VirtualSampler.h"
#include "simtool/State.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// Bits per byte on an 8N1 line: start, eight data bits, stop.
constexpr int kBitsPerByte = 10;

const char kUsage[] =
    "usage: s9link-sim [--baud N] [--pace] [--fault FAULT]... [--state DIR] [--log FILE]\n"
    "\n"
    "Serves a virtual Akai S950 on a pseudo-terminal. The first line printed is\n"
    "the device to give s9link or s9link-cli (--port DEVICE). Stop it with Ctrl+C.\n"
    "\n"
    "  --baud N      the sampler's baud rate (default 38400); with --pace, bytes\n"
    "                take as long as on a real line at this rate\n"
    "  --pace        send and take bytes at the pace of the baud rate\n"
    "  --fault FAULT make the sampler misbehave (repeatable); K counts packets\n"
    "                from 0, F is a function code, N how often (default 1, 0 = always):\n"
    "                  nak-packet:K[:N]  nak-dump-header[:N]  no-ack:K|header[:N]\n"
    "                  no-reply:F|dump[:N]  bad-checksum:K[:N]\n"
    "                  wrong-first-byte:F|dump[:N]  short-program-reply[:N]\n"
    "                  silence-after:N (messages)\n"
    "  --state DIR   load samples, programs and settings from DIR and save them\n"
    "                there on exit (.aki files, programs.prg, settings.syx)\n"
    "  --log FILE    write every message in and out, in hex, to FILE\n";

volatile std::sig_atomic_t gStop = 0;

void OnSignal(int) {
  gStop = 1;
}

struct Options {
  int baud = 38400;
  bool pace = false;
  std::vector<s9::Fault> faults;
  std::optional<std::string> stateDir;
  std::optional<std::string> logFile;
};

int Usage(const char* problem) {
  std::fprintf(stderr, "s9link-sim: %s\n\n%s", problem, kUsage);
  return kExitUsage;
}

// Bytes on their way, each with the moment it is due at the far end.
struct Line {
  std::deque<std::pair<Clock::time_point, uint8_t>> bytes;
  Clock::time_point lastDue{};

  void Add(const uint8_t* data, std::size_t n, Clock::time_point now, Clock::duration byteTime) {
    for (std::size_t i = 0; i < n; ++i) {
      lastDue = std::max(now, lastDue) + byteTime;
      bytes.emplace_back(lastDue, data[i]);
    }
  }
  // The bytes due by `now`.
  std::vector<uint8_t> TakeDue(Clock::time_point now) {
    std::vector<uint8_t> due;
    while (!bytes.empty() && bytes.front().first <= now) {
      due.push_back(bytes.front().second);
      bytes.pop_front();
    }
    return due;
  }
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

}  // namespace

int main(int argc, char* argv[]) {
  Options opt;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return kExitOk;
    } else if (arg == "--pace") {
      opt.pace = true;
    } else if (arg == "--baud") {
      const char* v = value();
      char* end = nullptr;
      const long baud = v ? std::strtol(v, &end, 10) : 0;
      if (!v || *end != '\0' || baud < 300 || baud > 1000000) {
        return Usage("--baud needs a rate from 300 to 1000000");
      }
      opt.baud = static_cast<int>(baud);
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
    s9sim::LoadState(*opt.stateDir, sampler, warnings);
    for (const auto& w : warnings) {
      std::fprintf(stderr, "s9link-sim: %s\n", w.c_str());
    }
  }
  s9::OverallSettings settings = sampler.Settings();
  settings.baudRate = static_cast<uint32_t>(opt.baud);
  sampler.SetSettings(settings);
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

  const Clock::duration byteTime =
      opt.pace ? std::chrono::duration_cast<Clock::duration>(
                     std::chrono::nanoseconds(1'000'000'000LL * kBitsPerByte / opt.baud))
               : Clock::duration::zero();
  Line toSampler;
  Line toComputer;
  std::vector<uint8_t> buffer(4096);
  int status = kExitOk;
  while (!gStop) {
    const Clock::time_point now = Clock::now();
    // Bytes from the computer reach the sampler at the line's pace; its
    // replies go back at the same pace.
    const auto arrived = toSampler.TakeDue(now);
    if (!arrived.empty()) {
      sampler.Receive(arrived.data(), arrived.size());
    }
    if (sampler.OutputSize() > 0) {
      const auto replies = sampler.TakeOutput();
      toComputer.Add(replies.data(), replies.size(), now, byteTime);
    }
    const auto out = toComputer.TakeDue(now);
    if (!out.empty() && !WriteAll(master, out.data(), out.size())) {
      std::fprintf(stderr, "s9link-sim: cannot write to the pseudo-terminal: %s\n",
                   std::strerror(errno));
      status = kExitFailure;
      break;
    }

    int timeoutMs = -1;
    for (const Line* line : {&toSampler, &toComputer}) {
      if (!line->bytes.empty()) {
        const auto wait =
            std::chrono::ceil<std::chrono::milliseconds>(line->bytes.front().first - Clock::now());
        const int ms = static_cast<int>(std::max<int64_t>(0, wait.count()));
        timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
      }
    }
    pollfd p{master, POLLIN, 0};
    const int ready = poll(&p, 1, timeoutMs);
    if (ready < 0 && errno != EINTR) {
      status = kExitFailure;
      break;
    }
    if (ready > 0 && (p.revents & POLLIN)) {
      const ssize_t n = read(master, buffer.data(), buffer.size());
      if (n > 0) {
        toSampler.Add(buffer.data(), static_cast<std::size_t>(n), Clock::now(), byteTime);
      }
    }
  }

  close(slave);
  close(master);
  if (opt.stateDir) {
    std::string error;
    if (!s9sim::SaveState(*opt.stateDir, sampler, error)) {
      std::fprintf(stderr, "s9link-sim: the state was not saved: %s\n", error.c_str());
      return kExitFailure;
    }
  }
  return status;
}
