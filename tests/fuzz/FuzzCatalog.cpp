// SPDX-License-Identifier: GPL-3.0-or-later
// A catalog reply as it lies in the receive buffer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/link/Machine.h"
#include "support/RecordingFrontend.h"

namespace {

// The parser never touches the port.
class NullPort : public s9::SerialPort {
 public:
  bool Configure(const s9::PortSettings&) override { return true; }
  void Open() override {}
  void Close() override {}
  bool IsOpen() const override { return true; }
  int Baud() const override { return 38400; }
  std::size_t OutQueueUsed() override { return 0; }
  std::size_t OutQueueFree() override { return s9::kPortQueueSize; }
  std::size_t InQueueUsed() override { return 0; }
  void FlushIn() override {}
  void FlushOut() override {}
  void Put(const uint8_t*, std::size_t) override {}
  bool TakeByte(uint8_t&) override { return false; }
  void Pump() override {}
  int64_t NowMs() override { return 0; }
  void WaitForActivity(int64_t) override {}
  void Delay(int64_t) override {}
  void Interrupt() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  NullPort port;
  s9::test::RecordingFrontend frontend;
  s9::Machine machine(port, frontend);
  const std::size_t n = std::min(size, s9::Machine::TempArrayCapacity);
  std::copy_n(data, n, machine.TempArray.begin());
  machine.TempArrayLength = static_cast<uint32_t>(n);
  const bool read = machine.ParseCatalog(true);
  // A catalog is read only whole: never as fewer entries than it holds.
  if (read &&
      ((n - 9) % 12 != 0 ||
       static_cast<std::size_t>(machine.SampleCount + machine.ProgramCount) > (n - 9) / 12)) {
    std::abort();
  }
  machine.GetSampleNameList();
  machine.GetProgramNameList();
  return 0;
}
