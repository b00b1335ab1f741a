// SPDX-License-Identifier: GPL-3.0-or-later
// A catalog reply as it lies in the receive buffer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/link/Machine.h"
#include "support/RecordingFrontend.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  s9::test::RecordingFrontend frontend;
  const std::size_t n = std::min(size, s9::Machine::TempArrayCapacity);
  s9::Catalog catalog;
  const bool read = s9::ParseCatalog(std::span(data, n), true, frontend, catalog);
  // A catalog is read only whole: never as fewer entries than it holds.
  if (read &&
      ((n - 9) % 12 != 0 || catalog.samples.size() + catalog.programs.size() > (n - 9) / 12)) {
    std::abort();
  }
  if (!read && (!catalog.samples.empty() || !catalog.programs.empty())) {
    std::abort();  // a reply that is no catalog changes nothing
  }
  return 0;
}
