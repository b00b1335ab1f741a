// s9link-cli: the desktop application's commands for scripts and terminals.
//
// Exit status: 0 success, 1 the command failed, 2 bad usage.
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include "cli/CliFrontend.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "usage: s9link-cli [--port DEVICE | --virtual] [--baud N] [--rtscts] COMMAND [ARGS]\n"
    "\n"
    "Talks to an Akai S900/S950 sampler over RS-232.\n"
    "\n"
    "options:\n"
    "  --port DEVICE  the serial device the sampler is connected to\n"
    "  --virtual      use the built-in virtual S950 instead of a serial port\n"
    "  --baud N       the baud rate set on the sampler (default 38400)\n"
    "  --rtscts       use hardware flow control below 50000 baud too\n"
    "  --help         show this text\n";

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments().mid(1);
  if (args.isEmpty()) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  if (args.first() == "--help" || args.first() == "-h") {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  std::fprintf(stderr, "s9link-cli: unknown command or option \"%s\" (try --help)\n",
               args.first().toLocal8Bit().constData());
  return kExitUsage;
}
