// SPDX-License-Identifier: GPL-3.0-or-later
// QtSerialPort over a real pseudo-terminal: the test plays the sampler on the
// master side while the port under test opens the slave device.
#include <grp.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "qt/PortErrorText.h"
#include "qt/Pty.h"
#include "qt/QtSerialPort.h"

using s9::PortError;
using s9::PortSettings;
using s9::QtSerialPort;
using s9::test::Pty;

Q_DECLARE_METATYPE(PortSettings)
Q_DECLARE_METATYPE(s9::OpenProblem)

namespace {

constexpr PortSettings kNoFlowControl{38400, false, true};
constexpr PortSettings kHardwareFlowControl{57600, true, false};
// Long enough that a wait reaching it means the wake-up was missed.
constexpr int64_t kNeverMs = 10000;

// Runs the operation and returns the text of the PortError it threw; empty
// when it threw none.
std::string PortErrorOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const PortError& e) {
    return e.what();
  }
  return {};
}

// Waits through the port, as the link does, until the condition holds or the
// line has been quiet for limitMs.
bool WaitUntil(QtSerialPort& port, const std::function<bool()>& condition, int64_t limitMs = 5000) {
  const int64_t end = port.NowMs() + limitMs;
  while (!condition()) {
    if (port.NowMs() >= end) {
      return false;
    }
    port.WaitForActivity(end - port.NowMs());
  }
  return true;
}

// Takes bytes from the port, waiting as the link does, until `count` have
// come or the line has been quiet for 5 s.
std::vector<uint8_t> TakeBytes(QtSerialPort& port, std::size_t count) {
  std::vector<uint8_t> received;
  WaitUntil(port, [&] {
    uint8_t byte = 0;
    while (port.TakeByte(byte)) {
      received.push_back(byte);
    }
    return received.size() >= count;
  });
  return received;
}

// A port on the pty's slave device, configured and not yet opened.
struct Fixture {
  explicit Fixture(const PortSettings& settings = kNoFlowControl)
      : port([this]() -> std::optional<QString> {
          ++choices;
          return pty.SlavePath();
        }) {
    port.Configure(settings);
  }
  Pty pty;
  int choices = 0;
  QtSerialPort port;
};

}  // namespace

class QtSerialPortTest : public QObject {
  Q_OBJECT

 private slots:
  void asksForTheDeviceAtTheFirstUseAfterEachConfigure() {
    Fixture f;
    QVERIFY(!f.port.IsOpen());
    QCOMPARE(f.choices, 0);

    QCOMPARE(f.port.InQueueUsed(), 0u);
    QVERIFY(f.port.IsOpen());
    f.port.OutQueueUsed();
    QCOMPARE(f.choices, 1);

    QVERIFY(f.port.Configure(kHardwareFlowControl));
    QVERIFY(!f.port.IsOpen());
    QCOMPARE(f.port.Baud(), 57600);
    f.port.Open();
    QCOMPARE(f.choices, 2);
  }

  void opensTheDeviceEightNoneOne_data() {
    QTest::addColumn<PortSettings>("settings");
    QTest::addColumn<speed_t>("speed");
    QTest::addColumn<bool>("rtscts");
    QTest::newRow("38400, no flow control") << kNoFlowControl << speed_t{B38400} << false;
    QTest::newRow("57600, RTS/CTS") << kHardwareFlowControl << speed_t{B57600} << true;
  }
  void opensTheDeviceEightNoneOne() {
    QFETCH(PortSettings, settings);
    QFETCH(speed_t, speed);
    QFETCH(bool, rtscts);
    Fixture f(settings);
    f.port.Open();

    // The line settings belong to the slave side; a second descriptor reads them.
    const int slave = ::open(f.pty.SlavePath().toLocal8Bit().constData(), O_RDONLY | O_NOCTTY);
    QVERIFY(slave >= 0);
    termios line{};
    QCOMPARE(::tcgetattr(slave, &line), 0);
    ::close(slave);
    QCOMPARE(::cfgetospeed(&line), speed);
    QCOMPARE(::cfgetispeed(&line), speed);
    QCOMPARE(line.c_cflag & CSIZE, tcflag_t{CS8});
    QCOMPARE(line.c_cflag & (PARENB | CSTOPB), tcflag_t{0});
    QCOMPARE((line.c_cflag & CRTSCTS) != 0, rtscts);
    QCOMPARE(line.c_lflag & (ICANON | ECHO), tcflag_t{0});
  }

  void refusesARateOfZero() {
    Fixture f;
    QVERIFY(!f.port.Configure({0, false, true}));
    QCOMPARE(f.port.Baud(), 38400);
  }

  void bytesTravelBothWays() {
    Fixture f;
    const std::vector<uint8_t> request{0xF0, 0x47, 0x00, 0x03, 0x40, 0x00, 0x00, 0xF7};
    QCOMPARE(f.port.OutQueueFree(), s9::kPortQueueSize);
    f.port.Put(request.data(), request.size());
    f.port.Pump();
    QVERIFY(WaitUntil(f.port, [&] { return f.port.OutQueueUsed() == 0; }));
    QCOMPARE(f.pty.Read(request.size()), request);

    // Every byte value, 0x00 and 0xFF included, passes unchanged.
    std::vector<uint8_t> reply(256);
    for (std::size_t i = 0; i < reply.size(); ++i) {
      reply[i] = static_cast<uint8_t>(i);
    }
    f.pty.Write(reply);
    const std::vector<uint8_t> received = TakeBytes(f.port, reply.size());
    QCOMPARE(received, reply);
    uint8_t extra = 0;
    QVERIFY(!f.port.TakeByte(extra));
  }

  // Bytes go straight to the driver while it takes them; once the line takes
  // no more (nobody reads the other end), they queue, up to the queue's size.
  static std::vector<uint8_t> FillUntilQueued(s9::QtSerialPort& port) {
    std::vector<uint8_t> all;
    for (std::size_t round = 0; port.OutQueueFree() > 0; ++round) {
      std::vector<uint8_t> block(port.OutQueueFree());
      for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<uint8_t>((all.size() + i) * 7);
      }
      port.Put(block.data(), block.size());
      all.insert(all.end(), block.begin(), block.end());
      if (round > 1000) {
        break;  // a line that never fills
      }
    }
    return all;
  }

  void aFullTransmitQueueTakesNoMore() {
    Fixture f;
    f.port.Open();
    FillUntilQueued(f.port);
    QCOMPARE(f.port.OutQueueUsed(), s9::kPortQueueSize);
    QCOMPARE(f.port.OutQueueFree(), 0u);
    const uint8_t one = 0;
    QVERIFY_THROWS_EXCEPTION(std::length_error, f.port.Put(&one, 1));
    f.port.FlushOut();
    QCOMPARE(f.port.OutQueueUsed(), 0u);
  }

  void waitEndsWhenAByteArrives() {
    Fixture f;
    f.port.Open();
    QTimer::singleShot(20, [&] { f.pty.Write({0x41}); });
    const int64_t start = f.port.NowMs();
    f.port.WaitForActivity(kNeverMs);
    QVERIFY(f.port.NowMs() - start < kNeverMs);
    QCOMPARE(f.port.InQueueUsed(), 1u);
  }

  void waitEndsOnInterrupt() {
    Fixture f;
    f.port.Open();
    QTimer::singleShot(20, [&] { f.port.Interrupt(); });
    const int64_t start = f.port.NowMs();
    f.port.WaitForActivity(kNeverMs);
    QVERIFY(f.port.NowMs() - start < kNeverMs);
    QCOMPARE(f.port.InQueueUsed(), 0u);
  }

  // While the rest of a block is on the line the device goes unwatched; the
  // bytes that came meanwhile are all there afterwards, and the device is
  // watched again, so a later byte still ends a wait.
  void bytesThatArriveWhileUnwatchedAreKept() {
    Fixture f(PortSettings{1200, false, true});
    f.port.Open();
    std::vector<uint8_t> block(60);
    for (std::size_t i = 0; i < block.size(); ++i) {
      block[i] = static_cast<uint8_t>(i + 1);
    }
    // At 1200 baud the 60 bytes take 500 ms on a line; here they come in
    // three pieces during the first part of the wait.
    for (int piece = 0; piece < 3; ++piece) {
      QTimer::singleShot(5 + 10 * piece, [&, piece] {
        f.pty.Write(
            std::vector<uint8_t>(block.begin() + 20 * piece, block.begin() + 20 * piece + 20));
      });
    }
    f.port.WaitForBytes(block.size(), kNeverMs);
    const std::vector<uint8_t> received = TakeBytes(f.port, block.size());
    QCOMPARE(received, block);

    QTimer::singleShot(20, [&] { f.pty.Write({0x41}); });
    const int64_t start = f.port.NowMs();
    f.port.WaitForActivity(kNeverMs);
    QVERIFY(f.port.NowMs() - start < kNeverMs);
    QCOMPARE(f.port.InQueueUsed(), 1u);
  }

  void unwatchedWaitEndsOnInterrupt() {
    Fixture f(PortSettings{300, false, true});
    f.port.Open();
    QTimer::singleShot(20, [&] { f.port.Interrupt(); });
    const int64_t start = f.port.NowMs();
    f.port.WaitForBytes(4000, kNeverMs);
    QVERIFY(f.port.NowMs() - start < kNeverMs);
  }

  void waitEndsAtItsLimitOnASilentLine() {
    Fixture f;
    const int64_t start = f.port.NowMs();
    f.port.WaitForActivity(50);
    QVERIFY(f.port.NowMs() - start >= 50);
    QCOMPARE(f.port.InQueueUsed(), 0u);
  }

  void delayRunsItsFullLengthWhateverArrives() {
    Fixture f;
    f.port.Open();
    QTimer::singleShot(10, [&] { f.pty.Write({0x41}); });
    QTimer::singleShot(20, [&] { f.port.Interrupt(); });
    const int64_t start = f.port.NowMs();
    f.port.Delay(100);
    QVERIFY(f.port.NowMs() - start >= 100);
    QCOMPARE(f.port.InQueueUsed(), 1u);
  }

  // Polls a second descriptor of the slave until bytes written to the master
  // are in its input queue; no event loop runs meanwhile.
  static bool DriverHoldsBytes(Fixture& f) {
    const int slave =
        ::open(f.pty.SlavePath().toLocal8Bit().constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (slave < 0) {
      return false;
    }
    pollfd readable{slave, POLLIN, 0};
    const bool holds = ::poll(&readable, 1, 5000) == 1;
    ::close(slave);
    return holds;
  }

  void countsAndFlushesBytesThatArrivedWhileNoWaitRan() {
    Fixture f;
    f.port.Open();
    f.pty.Write({1, 2, 3, 4, 5});
    QVERIFY(DriverHoldsBytes(f));

    QCOMPARE(f.port.InQueueUsed(), 5u);
    f.port.FlushIn();
    QCOMPARE(f.port.InQueueUsed(), 0u);
    uint8_t byte = 0;
    QVERIFY(!f.port.TakeByte(byte));

    // The line still works after the flush.
    f.pty.Write({0x42});
    QVERIFY(WaitUntil(f.port, [&] { return f.port.TakeByte(byte); }));
    QCOMPARE(byte, uint8_t{0x42});
  }

  // Bytes the port fetched from the driver itself, between waits, and bytes
  // the toolkit read during a later wait come out in the order they arrived.
  void bytesFetchedBetweenWaitsComeBeforeLaterOnes() {
    Fixture f;
    f.port.Open();
    f.pty.Write({1, 2, 3});
    QVERIFY(DriverHoldsBytes(f));
    QCOMPARE(f.port.InQueueUsed(), 3u);
    uint8_t first = 0;
    QVERIFY(f.port.TakeByte(first));
    QCOMPARE(first, uint8_t{1});

    QTimer::singleShot(10, [&] { f.pty.Write({4, 5}); });
    QVERIFY(WaitUntil(f.port, [&] { return f.port.InQueueUsed() == 4; }));
    QCOMPARE(TakeBytes(f.port, 4), (std::vector<uint8_t>{2, 3, 4, 5}));
  }

  void missingDeviceSaysSoAndIsAskedForAgain() {
    int choices = 0;
    QtSerialPort port([&]() -> std::optional<QString> {
      ++choices;
      return QStringLiteral("/dev/s9link-test-no-such-device");
    });
    port.Configure(kNoFlowControl);
    const std::string text = PortErrorOf([&] { port.Open(); });
    QVERIFY2(text.find("/dev/s9link-test-no-such-device does not exist") != std::string::npos,
             text.c_str());
    QVERIFY2(text.find("adapter") != std::string::npos, text.c_str());
    QVERIFY(!port.IsOpen());
    PortErrorOf([&] { port.InQueueUsed(); });
    QCOMPARE(choices, 2);
  }

  void cancelledChoiceThrows() {
    QtSerialPort port([] { return std::optional<QString>(); });
    port.Configure(kNoFlowControl);
    QCOMPARE(PortErrorOf([&] { port.OutQueueUsed(); }), std::string("No serial port was chosen."));
  }

  void deviceHeldByAnotherProgramIsInUse() {
    Fixture f;
    f.port.Open();
    QtSerialPort second([&] { return std::optional<QString>(f.pty.SlavePath()); });
    second.Configure(kNoFlowControl);
    const std::string text = PortErrorOf([&] { second.Open(); });
    QVERIFY2(text.find("is in use by another program") != std::string::npos, text.c_str());
  }

  void permissionErrorNamesTheOwningGroup() {
    if (::geteuid() != 0) {
      QSKIP("needs root to open the device as another user");
    }
    Fixture f;
    struct stat info {};
    QCOMPARE(::stat(f.pty.SlavePath().toLocal8Bit().constData(), &info), 0);
    if ((info.st_mode & (S_IROTH | S_IWOTH)) == (S_IROTH | S_IWOTH)) {
      QSKIP("pseudo-terminals here are open to every user");
    }
    const std::string group = ::getgrgid(info.st_gid)->gr_name;
    // Pseudo-terminals usually belong to "tty" with write permission only:
    // joining that group would not help, and the text must not advise it.
    const bool groupHelps = s9::GroupWorthJoining(group, (info.st_mode & S_IRGRP) != 0 &&
                                                             (info.st_mode & S_IWGRP) != 0) != "";
    // Real and effective user "nobody"; the saved user id brings root back.
    constexpr uid_t kNobody = 65534;
    if (::setresuid(kNobody, kNobody, 0) != 0) {
      QSKIP("cannot change the user here");
    }
    std::string text;
    {
      struct RootAgain {
        // Should it fail, the check of the effective user below says so.
        ~RootAgain() {
          if (::setresuid(0, 0, 0) != 0) {
            qWarning("could not become root again");
          }
        }
      } rootAgain;
      text = PortErrorOf([&] { f.port.Open(); });
    }
    QCOMPARE(::geteuid(), uid_t{0});
    QVERIFY2(text.find("No permission to open serial port " + f.pty.SlavePath().toStdString()) !=
                 std::string::npos,
             text.c_str());
    QCOMPARE(text.find("sudo adduser $USER " + group) != std::string::npos, groupHelps);
    QCOMPARE(text.find("sudo chmod a+rw") != std::string::npos, !groupHelps);
  }

  void pathThatIsNoDeviceSaysSoAndIsAskedForAgain_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("a folder") << QDir::tempPath();
    QTest::newRow("a file") << QCoreApplication::applicationFilePath();
  }
  void pathThatIsNoDeviceSaysSoAndIsAskedForAgain() {
    QFETCH(QString, path);
    int choices = 0;
    QtSerialPort port([&]() -> std::optional<QString> {
      ++choices;
      return path;
    });
    port.Configure(kNoFlowControl);
    QCOMPARE(PortErrorOf([&] { port.Open(); }),
             path.toStdString() +
                 " is not a serial device: give the sampler's serial port, e.g. /dev/ttyUSB0.");
    QVERIFY(!port.IsOpen());
    PortErrorOf([&] { port.Open(); });
    QCOMPARE(choices, 2);
  }

  // Closing hands what the toolkit still holds to the line instead of
  // dropping it: the end of a program sent just before the program ends.
  void closeSendsTheBytesStillQueued() {
    Fixture f;
    f.port.Open();
    const std::vector<uint8_t> block = FillUntilQueued(f.port);
    QCOMPARE(f.port.OutQueueUsed(), s9::kPortQueueSize);
    // The other end reads while the port closes.
    std::vector<uint8_t> arrived;
    std::thread reader([&] { arrived = f.pty.Read(block.size()); });
    f.port.Close();
    reader.join();
    QVERIFY(!f.port.IsOpen());
    QCOMPARE(arrived.size(), block.size());
    QVERIFY(arrived == block);
  }

  void vanishedDeviceEndsTheWaitAndFailsTheNextUse() {
    Fixture f;
    f.port.Open();
    QTimer::singleShot(20, [&] { f.pty.CloseMaster(); });
    const int64_t start = f.port.NowMs();
    f.port.WaitForActivity(kNeverMs);
    QVERIFY(f.port.NowMs() - start < kNeverMs);

    const std::string lost = PortErrorOf([&] { f.port.InQueueUsed(); });
    QVERIFY2(lost.find("stopped working") != std::string::npos, lost.c_str());
    QVERIFY(!f.port.IsOpen());
    // The device node went with the line: the next use says so.
    const std::string reopen = PortErrorOf([&] { f.port.InQueueUsed(); });
    QVERIFY2(reopen.find("does not exist") != std::string::npos, reopen.c_str());
  }

  void deviceThatVanishesBetweenCommandsIsClosed() {
    // Between commands the window's event loop runs with the device open. A
    // hung-up line stays readable, and a device left open would wake the loop
    // without end, burning a core.
    Fixture f;
    f.port.Open();
    f.pty.CloseMaster();
    for (int i = 0; i < 100 && f.port.IsOpen(); ++i) {
      f.port.Delay(50);
    }
    QVERIFY(!f.port.IsOpen());
    const std::string lost = PortErrorOf([&] { f.port.OutQueueUsed(); });
    QVERIFY2(lost.find("stopped working") != std::string::npos, lost.c_str());
  }

  // The classification and the texts, for facts that cannot all be provoked
  // on this machine.
  void openFailureTexts_data() {
    QTest::addColumn<QSerialPort::SerialPortError>("error");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("readWritable");
    QTest::addColumn<QString>("group");
    QTest::addColumn<s9::OpenProblem>("problem");
    QTest::addColumn<QStringList>("says");

    using s9::OpenProblem;
    QTest::newRow("no such device")
        << QSerialPort::DeviceNotFoundError << false << false << "" << OpenProblem::kMissing
        << QStringList{"Serial port /dev/ttyUSB0 does not exist.", "cable",
                       "USB-serial adapter are plugged in"};
    QTest::newRow("node gone between open and stat")
        << QSerialPort::PermissionError << false << false << "" << OpenProblem::kMissing
        << QStringList{"does not exist"};
    QTest::newRow("not in dialout")
        << QSerialPort::PermissionError << true << false << "dialout" << OpenProblem::kNoPermission
        << QStringList{"No permission to open serial port /dev/ttyUSB0.",
                       "belongs to the group \"dialout\"", "sudo adduser $USER dialout",
                       "log out and in again"};
    QTest::newRow("not in uucp") << QSerialPort::PermissionError << true << false << "uucp"
                                 << OpenProblem::kNoPermission
                                 << QStringList{"group \"uucp\"", "sudo adduser $USER uucp"};
    QTest::newRow("no group to join")
        << QSerialPort::PermissionError << true << false << "" << OpenProblem::kNoPermission
        << QStringList{"No permission to open serial port /dev/ttyUSB0.", "read and write access",
                       "udev rule", "sudo chmod a+rw /dev/ttyUSB0."};
    QTest::newRow("locked or held exclusively")
        << QSerialPort::PermissionError << true << true << "dialout" << OpenProblem::kInUse
        << QStringList{"Serial port /dev/ttyUSB0 is in use by another program."};
    QTest::newRow("anything else")
        << QSerialPort::ResourceError << true << true << "dialout" << OpenProblem::kOther
        << QStringList{"Cannot open serial port /dev/ttyUSB0 (Input/output error)."};
  }
  void openFailureTexts() {
    QFETCH(QSerialPort::SerialPortError, error);
    QFETCH(bool, exists);
    QFETCH(bool, readWritable);
    QFETCH(QString, group);
    QFETCH(s9::OpenProblem, problem);
    QFETCH(QStringList, says);

    QCOMPARE(s9::ClassifyOpenFailure(error, exists, readWritable), problem);
    const QString text = QString::fromStdString(s9::DescribeOpenFailure(
        problem, "/dev/ttyUSB0", group.toStdString(), "Input/output error"));
    for (const QString& part : says) {
      QVERIFY2(text.contains(part), qPrintable(text));
    }
    if (problem != s9::OpenProblem::kNoPermission || group.isEmpty()) {
      QVERIFY2(!text.contains("adduser"), qPrintable(text));
    }
  }

  // A group is named only when joining it gives read and write access.
  void groupWorthJoining_data() {
    QTest::addColumn<QString>("owner");
    QTest::addColumn<bool>("groupMayReadWrite");
    QTest::addColumn<QString>("join");
    QTest::newRow("dialout, rw") << "dialout" << true << "dialout";
    QTest::newRow("tty, write only") << "tty" << false << "";
    QTest::newRow("root") << "root" << true << "";
    QTest::newRow("unknown") << "" << true << "";
  }
  void groupWorthJoining() {
    QFETCH(QString, owner);
    QFETCH(bool, groupMayReadWrite);
    QFETCH(QString, join);
    QCOMPARE(s9::GroupWorthJoining(owner.toStdString(), groupMayReadWrite), join.toStdString());
  }
};

QTEST_GUILESS_MAIN(QtSerialPortTest)
#include "QtSerialPortTest.moc"
