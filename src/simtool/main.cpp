// s9link-sim: a virtual Akai S950 served on a pseudo-terminal, so that the real
// programs can be run and tested without a sampler.
#include <cstdio>
#include <cstring>

namespace {

const char kUsage[] =
    "usage: s9link-sim [--baud N] [--pace] [--fault SPEC]... [--state DIR] [--log FILE]\n"
    "\n"
    "Serves a virtual Akai S950 on a pseudo-terminal and prints its device path.\n";

}  // namespace

int main(int argc, char* argv[]) {
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::fputs(kUsage, stderr);
  return 2;
}
