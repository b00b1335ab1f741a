// SPDX-License-Identifier: GPL-3.0-or-later
// How long s9link-cli takes to answer the sampler during a sample dump, beside
// the least a program can take on this machine.
//
// A dump is a conversation: the sender writes a 122-byte packet, the receiver
// answers with a 4-byte handshake, and the next packet follows. At 115200 baud
// a packet crosses the line in about 10.6 ms, so every 0.1 ms the computer
// adds between "handshake in" and "packet out" (or "packet in" and "handshake
// out") costs about 1% of the transfer.
//
// The sampler here is a responder thread on the master side of a
// pseudo-terminal: the virtual S950's message logic, answering at once with no
// line pacing, so that only the computer's side is measured. It times each of
// its replies to the first byte of the answer that follows:
//
//   send     s9link-cli put: the sampler's ACK -> the next packet
//   receive  s9link-cli get-sample: the sampler's packet -> the ACK
//
// The floor is the same responder talking to an ideal client, a process that
// replays the bytes s9link-cli sent as soon as the reply before them is in:
// what the pseudo-terminal and the scheduler cost on their own.
//
// Last, runs that pace the responder at the line's rate, trickling replies out
// a millisecond's worth of bytes at a time as a USB-serial adapter delivers
// them, report the CPU time s9link-cli used per second of transfer, how often
// it woke up per packet, how soon it answered a reply's last byte, and its
// speed as a share of the ideal client's on the same paced line ("vs ideal":
// 1.0 is as fast as the line and the sampler allow).
//
// A sampler takes a moment before it begins each reply; the paced runs can
// give the responder such a turnaround (0 unless told). The computer cannot
// know it, so it must not time the rest of a packet from its request.
//
// Every measurement runs in rounds (5 unless told), each of `packets` packets
// (1000 unless told):
//
//   build/release/bench/s9turnaround [packets] [rounds] [turnaround-us]
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/link/Protocol.h"
#include "core/sample/SampParms.h"
#include "core/sim/VirtualSampler.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kWordsPerPacket = 60;
constexpr int kBitsPerByteOnLine = 10;
// A USB-serial adapter hands received bytes on about once a millisecond with
// its latency timer at 1 ms.
constexpr auto kAdapterChunkTime = std::chrono::milliseconds(1);

enum class Direction { kSend, kReceive };

double Micros(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "s9turnaround: %s\n", what.c_str());
  std::exit(1);
}

s9::VirtualSampler SamplerWithOneSample(int packets) {
  s9::VirtualSampler sampler;
  s9::SampParms parms;
  s9::CopyName("BENCH", parms.name);
  parms.frequency = 22050;
  parms.loopingMode = s9::kLoopOneShot;
  std::vector<int16_t> words(static_cast<std::size_t>(packets) * kWordsPerPacket);
  std::mt19937 random(1);
  for (auto& w : words) {
    w = static_cast<int16_t>(static_cast<int>(random() % 4096) - 2048);
  }
  sampler.AddSample(parms, words);
  return sampler;
}

// Both ends of a pseudo-terminal, raw.
struct Pty {
  int master = -1;
  std::string slavePath;

  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
      Fail("no pseudo-terminal");
    }
    slavePath = ::ptsname(master);
    termios t{};
    ::tcgetattr(master, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(master, TCSANOW, &t);
  }
  ~Pty() { ::close(master); }
};

// The bytes the computer sent, each run of them with how many reply bytes the
// sampler had written before it: enough to replay the computer's side.
struct HostChunk {
  std::size_t repliesBefore = 0;
  std::vector<uint8_t> bytes;
};

struct Recording {
  std::vector<double> turnaroundUs;
  std::vector<HostChunk> hostChunks;
  // CPU time of the computer's process and the time passed, from the first
  // timed reply to the last.
  double hostCpuSeconds = 0;
  double wallSeconds = 0;
  long long hostWakeups = 0;
  std::size_t timedReplies = 0;
};

// CPU time of every thread of a process, from the scheduler's own count.
double CpuSeconds(pid_t pid) {
  if (pid <= 0) {
    return 0;
  }
  double total = 0;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "schedstat");
    unsigned long long ns = 0;
    if (in >> ns) {
      total += static_cast<double>(ns) / 1e9;
    }
  }
  return total;
}

// How often the process's threads went to sleep and were woken, summed.
long long Wakeups(pid_t pid) {
  if (pid <= 0) {
    return 0;
  }
  long long total = 0;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "status");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
        total += std::atoll(line.c_str() + line.find(':') + 1);
      }
    }
  }
  return total;
}

// The sampler's side. Runs until the other end closes or `stop` is set.
class Responder {
 public:
  Responder(int fd, s9::VirtualSampler& sampler, Direction direction, int pacedBaud)
      : fd_(fd), sampler_(sampler), direction_(direction), pacedBaud_(pacedBaud) {}

  void WatchCpuOf(pid_t pid) { hostPid_ = pid; }
  // How long the paced sampler takes to begin a reply once it has the
  // request whole.
  void SetTurnaround(std::chrono::microseconds turnaround) { turnaround_ = turnaround; }

  Recording Run(const std::atomic<bool>& stop) {
    Recording rec;
    std::vector<uint8_t> in(4096);
    bool timing = false;
    Clock::time_point wrote;
    std::size_t repliesWritten = 0;
    Clock::time_point firstTimed;
    Clock::time_point lastTimed;
    double cpuAtFirst = 0;
    double cpuAtLast = 0;
    long long wakeupsAtFirst = 0;
    long long wakeupsAtLast = 0;
    while (!stop) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) {
        continue;
      }
      const ssize_t n = ::read(fd_, in.data(), in.size());
      const Clock::time_point arrived = Clock::now();
      if (n <= 0) {
        break;  // the computer closed its end
      }
      if (timing) {
        rec.turnaroundUs.push_back(Micros(arrived - wrote));
        timing = false;
      }
      rec.hostChunks.push_back({repliesWritten, std::vector<uint8_t>(in.begin(), in.begin() + n)});
      sampler_.Receive(in.data(), static_cast<std::size_t>(n));
      if (sampler_.OutputSize() == 0) {
        continue;
      }
      const std::vector<uint8_t> reply = sampler_.TakeOutput();
      if (pacedBaud_ > 0) {
        WritePaced(reply, arrived + LineTime(static_cast<std::size_t>(n)) + turnaround_);
      } else {
        WriteAll(reply.data(), reply.size());
      }
      wrote = Clock::now();
      repliesWritten += reply.size();
      const std::size_t timed =
          direction_ == Direction::kSend ? s9::kHandshakeLength : s9::kDataPacketLength;
      timing = reply.size() == timed;
      if (timing) {
        if (firstTimed == Clock::time_point{}) {
          firstTimed = wrote;
          cpuAtFirst = CpuSeconds(hostPid_);
          wakeupsAtFirst = Wakeups(hostPid_);
        }
        lastTimed = wrote;
        cpuAtLast = CpuSeconds(hostPid_);
        wakeupsAtLast = Wakeups(hostPid_);
        ++rec.timedReplies;
      }
    }
    rec.wallSeconds = std::chrono::duration<double>(lastTimed - firstTimed).count();
    rec.hostCpuSeconds = cpuAtLast - cpuAtFirst;
    rec.hostWakeups = wakeupsAtLast - wakeupsAtFirst;
    return rec;
  }

 private:
  Clock::duration LineTime(std::size_t bytes) const {
    return std::chrono::microseconds(static_cast<int64_t>(bytes) * kBitsPerByteOnLine * 1000000 /
                                     pacedBaud_);
  }

  void WriteAll(const uint8_t* bytes, std::size_t n) {
    while (n > 0) {
      const ssize_t w = ::write(fd_, bytes, n);
      if (w <= 0) {
        return;
      }
      bytes += w;
      n -= static_cast<std::size_t>(w);
    }
  }

  // The request takes its time on the line before the sampler has it whole;
  // the reply then leaves at the line's rate in the chunks an adapter would
  // hand on.
  void WritePaced(const std::vector<uint8_t>& reply, Clock::time_point start) {
    const auto perChunk = static_cast<std::size_t>(
        std::max<int64_t>(1, pacedBaud_ / kBitsPerByteOnLine * kAdapterChunkTime.count() / 1000));
    std::size_t sent = 0;
    while (sent < reply.size()) {
      const std::size_t n = std::min(perChunk, reply.size() - sent);
      std::this_thread::sleep_until(start + LineTime(sent + n));
      WriteAll(reply.data() + sent, n);
      sent += n;
    }
  }

  int fd_;
  s9::VirtualSampler& sampler_;
  Direction direction_;
  int pacedBaud_;
  pid_t hostPid_ = 0;
  std::chrono::microseconds turnaround_{0};
};

// Runs s9link-cli with `args` against the sampler on a new pseudo-terminal.
Recording RunCli(const std::string& cli, s9::VirtualSampler& sampler, Direction direction,
                 std::vector<std::string> args, int pacedBaud,
                 std::chrono::microseconds turnaround = {}) {
  Pty pty;
  // The slave stays open on this side too, so that the master never reads a
  // hang-up before the program has opened it.
  const int keep = ::open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY);
  std::vector<std::string> argv = {cli, "--port", pty.slavePath, "--baud",
                                   std::to_string(pacedBaud > 0 ? pacedBaud : 115200)};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv) {
    cargv.push_back(a.data());
  }
  cargv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawn(&pid, cli.c_str(), &actions, nullptr, cargv.data(), environ) != 0) {
    Fail("cannot start " + cli);
  }
  posix_spawn_file_actions_destroy(&actions);

  Responder responder(pty.master, sampler, direction, pacedBaud);
  responder.WatchCpuOf(pid);
  responder.SetTurnaround(turnaround);
  std::atomic<bool> stop = false;
  Recording rec;
  std::thread thread([&] { rec = responder.Run(stop); });
  int status = 0;
  ::waitpid(pid, &status, 0);
  stop = true;
  thread.join();
  ::close(keep);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    Fail("s9link-cli failed: " + args.front());
  }
  return rec;
}

// The ideal computer: the bytes s9link-cli sent, each run written as soon as
// the replies before it are in.
Recording RunReplay(const std::vector<HostChunk>& chunks, s9::VirtualSampler& sampler,
                    Direction direction, int pacedBaud = 0,
                    std::chrono::microseconds turnaround = {}) {
  Pty pty;
  const int client = ::open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY);
  termios t{};
  ::tcgetattr(client, &t);
  ::cfmakeraw(&t);
  ::tcsetattr(client, TCSANOW, &t);

  // A process of its own, as s9link-cli is: switching between processes
  // costs more than between the threads of one, above all on a virtual
  // machine.
  const pid_t pid = ::fork();
  if (pid < 0) {
    Fail("cannot start the replay");
  }
  if (pid == 0) {
    std::vector<uint8_t> in(4096);
    std::size_t received = 0;
    for (const HostChunk& chunk : chunks) {
      while (received < chunk.repliesBefore) {
        const ssize_t n = ::read(client, in.data(), in.size());
        if (n <= 0) {
          ::_exit(1);  // the line was lost
        }
        received += static_cast<std::size_t>(n);
      }
      if (::write(client, chunk.bytes.data(), chunk.bytes.size()) !=
          static_cast<ssize_t>(chunk.bytes.size())) {
        ::_exit(1);
      }
    }
    // The last replies, then the line closes.
    ::usleep(20000);
    ::_exit(0);
  }

  Responder responder(pty.master, sampler, direction, pacedBaud);
  responder.SetTurnaround(turnaround);
  std::atomic<bool> stop = false;
  Recording rec;
  std::thread thread([&] { rec = responder.Run(stop); });
  int status = 0;
  ::waitpid(pid, &status, 0);
  stop = true;
  thread.join();
  ::close(client);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    Fail("the replay lost the line");
  }
  return rec;
}

struct Figures {
  double median = 0;
  double p99 = 0;
  double mean = 0;
};

Figures Summarise(std::vector<double> us) {
  Figures f;
  if (us.empty()) {
    return f;
  }
  std::sort(us.begin(), us.end());
  f.median = us[us.size() / 2];
  f.p99 = us[std::min(us.size() - 1, us.size() * 99 / 100)];
  double sum = 0;
  for (double u : us) {
    sum += u;
  }
  f.mean = sum / static_cast<double>(us.size());
  return f;
}

void PrintRow(const char* what, const Figures& host, const Figures& floor) {
  std::printf("%-8s  %8.1f %8.1f %8.1f   %8.1f %8.1f %8.1f   %+8.1f %+8.1f\n", what, host.median,
              host.p99, host.mean, floor.median, floor.p99, floor.mean, host.median - floor.median,
              host.p99 - floor.p99);
}

// CPU share, CPU time and wake-ups per packet (on a virtual machine the
// share varies with the host's load, the wake-ups do not), how soon the
// answer followed the last byte of what the responder trickled out, and the
// transfer's speed as a share of the ideal client's on the same paced line
// (the median of the rounds': a stall of the shared machine in one round
// does not speak for the others).
void PrintPacedRow(int baud, const char* what, const Recording& rec, double speed) {
  const double packets = static_cast<double>(std::max<std::size_t>(1, rec.timedReplies));
  const Figures answer = Summarise(rec.turnaroundUs);
  std::printf("%6d  %-8s %6.2f%% %8.0f %9.1f %10.0f %8.0f %9.4f\n", baud, what,
              100.0 * rec.hostCpuSeconds / std::max(rec.wallSeconds, 1e-9),
              1e6 * rec.hostCpuSeconds / packets, static_cast<double>(rec.hostWakeups) / packets,
              answer.median, answer.p99, speed);
}

// The recording whose CPU time per packet is the median of the rounds'.
const Recording& MedianCost(std::vector<Recording>& rounds) {
  std::sort(rounds.begin(), rounds.end(), [](const Recording& a, const Recording& b) {
    return a.hostCpuSeconds / static_cast<double>(std::max<std::size_t>(1, a.timedReplies)) <
           b.hostCpuSeconds / static_cast<double>(std::max<std::size_t>(1, b.timedReplies));
  });
  return rounds[rounds.size() / 2];
}

void Append(std::vector<double>& to, const std::vector<double>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

int main(int argc, char** argv) {
  const int packets = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const int turnaroundUs = argc > 3 ? std::atoi(argv[3]) : 0;
  if (packets <= 0 || rounds <= 0 || turnaroundUs < 0) {
    Fail("usage: s9turnaround [packets] [rounds] [turnaround-us]");
  }
  const std::chrono::microseconds turnaround(turnaroundUs);
  const std::string cli = S9_CLI_PATH;
  const fs::path scratch = fs::temp_directory_path() / ("s9turnaround-" + std::to_string(getpid()));
  fs::create_directories(scratch);
  const std::string aki = (scratch / "bench.aki").string();

  // On a shared machine the cost of a wake-up drifts from one second to the
  // next: s9link-cli and the floor take turns, a round each, and their
  // figures are pooled, so that both meet the same conditions.
  std::printf("host turnaround over a pseudo-terminal, %d packets in %d rounds, microseconds\n",
              packets * rounds, rounds);
  std::printf("%-8s  %8s %8s %8s   %8s %8s %8s   %8s %8s\n", "", "median", "p99", "mean", "floor",
              "p99", "mean", "+median", "+p99");
  std::vector<double> got, gotFloor, put, putFloor;
  for (int round = 0; round < rounds; ++round) {
    s9::VirtualSampler holding = SamplerWithOneSample(packets);
    const Recording cliGet =
        RunCli(cli, holding, Direction::kReceive, {"get-sample", "--overwrite", "BENCH", aki}, 0);
    s9::VirtualSampler holdingAgain = SamplerWithOneSample(packets);
    Append(got, cliGet.turnaroundUs);
    Append(gotFloor, RunReplay(cliGet.hostChunks, holdingAgain, Direction::kReceive).turnaroundUs);

    s9::VirtualSampler empty;
    const Recording cliPut = RunCli(cli, empty, Direction::kSend, {"put", aki}, 0);
    s9::VirtualSampler emptyAgain;
    Append(put, cliPut.turnaroundUs);
    Append(putFloor, RunReplay(cliPut.hostChunks, emptyAgain, Direction::kSend).turnaroundUs);
  }
  PrintRow("receive", Summarise(got), Summarise(gotFloor));
  PrintRow("send", Summarise(put), Summarise(putFloor));

  std::printf(
      "\ns9link-cli during a paced transfer (the round with the median CPU time of %d;\n"
      "the sampler begins each reply %d us after the request is in)\n"
      "%6s  %-8s %7s %8s %9s %10s %8s %9s\n",
      rounds, turnaroundUs, "baud", "", "CPU", "us/pkt", "wake/pkt", "answer us", "p99",
      "vs ideal");
  for (const int baud : {38400, 115200}) {
    const int pacedPackets = std::min(packets, baud == 38400 ? 150 : 400);
    std::vector<Recording> gets, puts;
    // Each round's speed: the time of the timed part of the ideal client's
    // transfer, which replays s9link-cli's bytes on the same paced line, over
    // s9link-cli's own.
    std::vector<double> getSpeed, putSpeed;
    for (int round = 0; round < rounds; ++round) {
      s9::VirtualSampler source = SamplerWithOneSample(pacedPackets);
      gets.push_back(RunCli(cli, source, Direction::kReceive,
                            {"get-sample", "--overwrite", "BENCH", aki}, baud, turnaround));
      s9::VirtualSampler sourceAgain = SamplerWithOneSample(pacedPackets);
      getSpeed.push_back(
          RunReplay(gets.back().hostChunks, sourceAgain, Direction::kReceive, baud, turnaround)
              .wallSeconds /
          gets.back().wallSeconds);
      s9::VirtualSampler target;
      puts.push_back(RunCli(cli, target, Direction::kSend, {"put", aki}, baud, turnaround));
      s9::VirtualSampler targetAgain;
      putSpeed.push_back(
          RunReplay(puts.back().hostChunks, targetAgain, Direction::kSend, baud, turnaround)
              .wallSeconds /
          puts.back().wallSeconds);
    }
    PrintPacedRow(baud, "receive", MedianCost(gets), Summarise(getSpeed).median);
    PrintPacedRow(baud, "send", MedianCost(puts), Summarise(putSpeed).median);
  }
  fs::remove_all(scratch);
  return 0;
}
