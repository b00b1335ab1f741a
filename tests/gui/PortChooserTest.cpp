// SPDX-License-Identifier: GPL-3.0-or-later
// "Select Port" and the port that asks it: preselection, typed devices, MIDI
// lines with their channel, a device that will not open being asked for
// again, and Cancel keeping the port in force.
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include <algorithm>
#include <array>

#include "GuiHarness.h"
#include "core/link/Frontend.h"
#include "core/settings/OverallSettings.h"
#include "core/settings/OverallSettingsTransfer.h"
#include "gui/ChoosablePort.h"
#include "gui/PortChooserDialog.h"

using s9gui::PortChoice;
using s9gui::PortChooserDialog;

namespace {

// An empty string means that no row is selected. The tests use this to show that a typed device
// has displaced the list's selection.
QString SelectedText(const PortChooserDialog& dialog) {
  const QList<QListWidgetItem*> selected = dialog.portList()->selectedItems();
  return selected.isEmpty() ? QString() : selected.front()->text();
}

// The dialog must hold a button box with an Ok button, as neither pointer is tested before use.
bool OkEnabled(const PortChooserDialog& dialog) {
  return dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled();
}

// Two MIDI lines as the backends list them: an interface's ALSA port and a
// JACK client.
std::vector<s9::midi::MidiLineInfo> TwoMidiLines() {
  // In each pair the first string is the name a choice carries and the device field shows. The
  // second is the label, which the dialog lists after "MIDI: ".
  return {{"hw:1,0,0", "UM-ONE, UM-ONE MIDI 1 (hw:1,0,0)"},
          {"jack:s9link-sim", "JACK client s9link-sim (jack:s9link-sim)"}};
}

// The whole row text must match, "MIDI: " included. A missing row gives -1, so a caller's test for
// > 0 rejects both that and row 0, where the virtual S950 stands.
int RowOf(const PortChooserDialog& dialog, const QString& text) {
  for (int row = 0; row < dialog.portList()->count(); ++row) {
    if (dialog.portList()->item(row)->text() == text) {
      return row;
    }
  }
  return -1;
}

// A front-end for a Machine that nobody watches.
class SilentFrontend : public s9::Frontend {
 public:
  void LogLine(std::string_view) override {}
  void ShowMessage(std::string_view) override {}
  // Answering no at once keeps a question from holding up the test.
  bool AskYesNo(std::string_view, std::string_view) override { return false; }
};

}  // namespace

// The dialog tests pass a preselection to the constructor and read the result from Choice()
// without running the dialog. The port tests hand ChoosablePort a lambda in place of the dialog,
// so no window waits for a user. Each test builds its own objects and can run alone.
class PortChooserTest : public QObject {
  Q_OBJECT

 private slots:
  void theVirtualS950IsListedFirstAndPreselected() {
    PortChooserDialog dialog(PortChoice::Virtual());
    QCOMPARE(dialog.portList()->item(0)->text(), QString("Virtual S950 (built-in)"));
    QCOMPARE(SelectedText(dialog), QString("Virtual S950 (built-in)"));
    QCOMPARE(dialog.Choice(), PortChoice::Virtual());
    QVERIFY(OkEnabled(dialog));
  }

  void anUnlistedDeviceIsPreselectedAsTypedText() {
    PortChooserDialog dialog(PortChoice::Device("/dev/pts/7"));
    QCOMPARE(dialog.deviceEdit()->text(), QString("/dev/pts/7"));
    QVERIFY(SelectedText(dialog).isEmpty());
    QCOMPARE(dialog.Choice(), PortChoice::Device("/dev/pts/7"));
  }

  void typingAPathReplacesTheListedChoice() {
    // With nothing preselected there is no choice, and Ok stays off until a row is picked or a
    // device typed.
    PortChooserDialog dialog(std::nullopt);
    QCOMPARE(dialog.Choice(), std::nullopt);
    QVERIFY(!OkEnabled(dialog));

    dialog.portList()->setCurrentRow(0);
    QCOMPARE(dialog.Choice(), PortChoice::Virtual());
    // Typing key by key runs the field's handlers as a user would. The field starts empty because
    // the row picked before is the virtual S950's.
    QTest::keyClicks(dialog.deviceEdit(), "/dev/pts/3");
    QVERIFY(SelectedText(dialog).isEmpty());
    QCOMPARE(dialog.Choice(), PortChoice::Device("/dev/pts/3"));

    // Picking the virtual S950 again empties the typed path.
    dialog.portList()->setCurrentRow(0);
    QVERIFY(dialog.deviceEdit()->text().isEmpty());
    QCOMPARE(dialog.Choice(), PortChoice::Virtual());
  }

  void midiLinesAreListedAndTakeTheChannel() {
    // The lister passed in stands in for the real backends, so the MIDI rows do not depend on the
    // hardware of the computer running the test.
    PortChooserDialog dialog(PortChoice::Virtual(), nullptr, TwoMidiLines);
    QSpinBox* channel = dialog.channelBox();
    QCOMPARE(channel->minimum(), 1);
    QCOMPARE(channel->maximum(), 16);
    QCOMPARE(channel->value(), 1);
    QVERIFY(!channel->isEnabled());  // no channel for the virtual S950

    const int jack = RowOf(dialog, "MIDI: JACK client s9link-sim (jack:s9link-sim)");
    QVERIFY(jack > 0);
    QVERIFY(RowOf(dialog, "MIDI: UM-ONE, UM-ONE MIDI 1 (hw:1,0,0)") > 0);
    dialog.portList()->setCurrentRow(jack);
    // Picking a MIDI row fills the field with the line's name, not its label, whereas picking the
    // virtual S950 empties it.
    QCOMPARE(dialog.deviceEdit()->text(), QString("jack:s9link-sim"));
    QVERIFY(channel->isEnabled());
    QCOMPARE(dialog.Choice(), PortChoice::Midi("jack:s9link-sim", 1));
    channel->setValue(12);
    QCOMPARE(dialog.Choice(), PortChoice::Midi("jack:s9link-sim", 12));
    QVERIFY(OkEnabled(dialog));

    // A line the backends cannot list is typed, channel and all; a serial
    // device has no channel.
    dialog.deviceEdit()->clear();
    // A MIDI prefix with no line after it is not yet a choice. Once "2,0" follows, the text reads
    // "hw:2,0" and becomes a MIDI choice, still with channel 12, as clearing the field does not
    // reset the channel box.
    QTest::keyClicks(dialog.deviceEdit(), "hw:");
    QCOMPARE(dialog.Choice(), std::nullopt);
    QVERIFY(!OkEnabled(dialog));
    QTest::keyClicks(dialog.deviceEdit(), "2,0");
    QCOMPARE(dialog.Choice(), PortChoice::Midi("hw:2,0", 12));
    dialog.deviceEdit()->clear();
    QTest::keyClicks(dialog.deviceEdit(), "/dev/ttyUSB0");
    QVERIFY(!channel->isEnabled());
    QCOMPARE(dialog.Choice(), PortChoice::Device("/dev/ttyUSB0"));
  }

  void aMidiChoiceIsPreselectedWithItsChannel() {
    // Channel 7 differs from the box's usual 1, so the test would notice a channel that was not
    // taken over from the choice.
    PortChooserDialog dialog(PortChoice::Midi("hw:1,0,0", 7), nullptr, TwoMidiLines);
    QCOMPARE(SelectedText(dialog), QString("MIDI: UM-ONE, UM-ONE MIDI 1 (hw:1,0,0)"));
    QCOMPARE(dialog.channelBox()->value(), 7);
    QCOMPARE(dialog.Choice(), PortChoice::Midi("hw:1,0,0", 7));
  }

  void aDeviceThatWillNotOpenIsAskedForAgain() {
    // Each question takes the front answer and removes it, so the list must hold one for every
    // question expected: first a path that cannot be opened, then the virtual S950.
    std::vector<PortChoice> answers = {PortChoice::Device("/dev/s9link-test-no-such-tty"),
                                       PortChoice::Virtual()};
    std::vector<std::optional<PortChoice>> preselected;
    s9gui::ChoosablePort port(
        [&](const std::optional<PortChoice>& previous) {
          preselected.push_back(previous);
          const PortChoice answer = answers.front();
          answers.erase(answers.begin());
          return std::optional<PortChoice>(answer);
        },
        s9gui::VirtualLine::kInstant);

    // The failed open throws and drops the choice, which is why the next Open asks again instead
    // of trying the same path. The failed device is still handed to that question as its
    // preselection.
    QVERIFY_THROWS_EXCEPTION(s9::PortError, port.Open());
    QCOMPARE(port.Choice(), std::nullopt);
    port.Open();
    QCOMPARE(port.Choice(), PortChoice::Virtual());
    QVERIFY(port.IsOpen());
    QCOMPARE(preselected.size(), std::size_t{2});
    QCOMPARE(preselected[1], PortChoice::Device("/dev/s9link-test-no-such-tty"));

    // Neither Close nor Configure forget the choice: Configure closes the
    // port, and the chosen one opens again at the new settings.
    port.Close();
    port.Open();
    // Configure leaves the port closed, so the new settings are checked on the virtual port after
    // the next Open. The count of questions stays at 2 throughout.
    QVERIFY(port.Configure({9600, false, true}));
    QCOMPARE(port.Choice(), PortChoice::Virtual());
    QVERIFY(!port.IsOpen());
    port.Open();
    QCOMPARE(preselected.size(), std::size_t{2});
    QCOMPARE(port.virtualPort().LastSettings(), (s9::PortSettings{9600, false, true}));

    // ForgetChoice does: the next use asks, with the last choice preselected.
    port.ForgetChoice();
    QVERIFY(!port.IsOpen());
    QCOMPARE(port.Choice(), std::nullopt);
    // Both earlier answers are used up by now, so the third question needs a new one.
    answers = {PortChoice::Virtual()};
    port.Open();
    QCOMPARE(preselected.size(), std::size_t{3});
    QCOMPARE(preselected[2], PortChoice::Virtual());
  }

  // "Change COM port": Cancel leaves the port in force as it was, open; a new
  // choice closes it and takes its place.
  void changingThePortKeepsTheOneInForceOnCancel() {
    // The lambda captures this by reference, so assigning to it sets the next reply. An empty
    // value stands for Cancel.
    std::optional<PortChoice> answer = PortChoice::Virtual();
    std::vector<std::optional<PortChoice>> preselected;
    s9gui::ChoosablePort port(
        [&](const std::optional<PortChoice>& previous) {
          preselected.push_back(previous);
          return answer;
        },
        s9gui::VirtualLine::kInstant);
    int putInForce = 0;
    // The handler runs when a choice takes effect: once for the first Open, not at all for Cancel,
    // and again for the new device.
    port.SetChoiceHandler([&] { ++putInForce; });
    port.Open();
    QCOMPARE(putInForce, 1);

    answer.reset();
    QVERIFY(!port.ChangeChoice());
    QCOMPARE(preselected.back(), PortChoice::Virtual());
    QCOMPARE(port.Choice(), PortChoice::Virtual());
    QVERIFY(port.IsOpen());
    QCOMPARE(putInForce, 1);

    answer = PortChoice::Device("/dev/s9link-test-no-such-tty");
    // The path does not exist, yet the change succeeds and the choice is kept. A failed Open would
    // have thrown and cleared it, so the new device is not opened at this point.
    QVERIFY(port.ChangeChoice());
    QCOMPARE(port.Choice(), answer);
    QVERIFY(!port.virtualPort().IsOpen());
    QCOMPARE(putInForce, 2);
    QCOMPARE(preselected.size(), std::size_t{3});
  }

  // A MIDI line has one rate; a line that cannot be made is asked for again.
  void aMidiLineKeepsItsRateAndOneThatCannotBeMadeIsAskedForAgain() {
    std::vector<PortChoice> answers = {PortChoice::Midi("jack:gone", 2),
                                       PortChoice::Midi("jack:s9link-sim", 3)};
    int asked = 0;
    s9gui::ChoosablePort port(
        [&](const std::optional<PortChoice>&) {
          ++asked;
          const PortChoice answer = answers.front();
          answers.erase(answers.begin());
          return std::optional<PortChoice>(answer);
        },
        s9gui::VirtualLine::kInstant);
    FakeMidiLine line;
    // The missing client throws before the fake line is reached, so line.opened ends up holding
    // just the second name.
    port.SetMidiOpener([&](const QString& name) {
      if (name == "jack:gone") {
        throw s9::PortError("There is no JACK client gone.");
      }
      return line.Opener()(name);
    });

    QVERIFY_THROWS_EXCEPTION(s9::PortError, port.Open());
    QCOMPARE(port.Choice(), std::nullopt);
    port.Open();
    QCOMPARE(asked, 2);
    QCOMPARE(port.Choice(), PortChoice::Midi("jack:s9link-sim", 3));
    QVERIFY(port.IsOpen());
    QCOMPARE(port.Baud(), 31250);
    // A rate other than 31250 is refused by returning false, and Baud() stays as it was.
    QVERIFY(!port.Configure({9600, false, true}));
    QVERIFY(port.Configure({31250, false, true}));
    QCOMPARE(port.Baud(), 31250);
    QCOMPARE(line.opened, QStringList{"jack:s9link-sim"});
  }

  // The built-in sampler follows the rate set in the window, as a user sets
  // the front panel to match, until the settings move it: from then on it
  // hears only its own rate, whatever the window is set to.
  void theBuiltInSamplerHearsOnlyTheRateItWasMovedTo_data() {
    QTest::addColumn<bool>("moved");
    QTest::addColumn<int>("rate");
    QTest::addColumn<bool>("heard");
    // Every case starts at 38400. When moved is set, the sampler goes to 19200 before the port is
    // configured to the row's rate.
    QTest::newRow("not moved, any rate") << false << 9600 << true;
    QTest::newRow("moved, its new rate") << true << 19200 << true;
    QTest::newRow("moved, its old rate") << true << 38400 << false;
    QTest::newRow("moved, another rate") << true << 9600 << false;
  }

  void theBuiltInSamplerHearsOnlyTheRateItWasMovedTo() {
    QFETCH(bool, moved);
    QFETCH(int, rate);
    QFETCH(bool, heard);
    s9gui::ChoosablePort port([](const auto&) { return std::optional(PortChoice::Virtual()); },
                              s9gui::VirtualLine::kInstant);
    SilentFrontend fe;
    s9::Machine machine(port, fe);
    QCOMPARE(machine.ConfigurePort(38400), 0);
    if (moved) {
      // The message is read from the sampler first, and the new rate is written back into that
      // same message, so the other settings go back as received. The copy relies on a successful
      // load having left at least msg.size() bytes in Received().
      QCOMPARE(machine.LoadOverallSettingsToTempArray(), 0);
      std::array<uint8_t, s9::kOverallSettingsLength> msg{};
      std::copy_n(machine.Received().begin(), msg.size(), msg.begin());
      s9::OverallSettings settings;
      s9::FromArray(msg, settings);
      settings.baudRate = 19200;
      s9::ToArray(settings, msg);
      QCOMPARE(s9::SendOverallSettings(machine, msg), s9::kSettingsSent);
      QCOMPARE(port.virtualSampler().Baud(), 19200u);
    }
    // After a move this changes the program's end alone. With 38400 the port is back at the old
    // rate while the sampler stays at 19200, so the catalog cannot be read.
    QCOMPARE(machine.ConfigurePort(rate), 0);
    s9::Catalog catalog;
    // One comparison covers both outcomes: the catalog must be read when heard is true, and any
    // other result is expected when it is false.
    QCOMPARE(machine.GetCatalog(false, false, catalog) == s9::kCatalogRead, heard);
    QCOMPARE(port.virtualSampler().Baud(), moved ? 19200u : static_cast<uint32_t>(rate));
  }

  void aStoredChoiceIsUsedOnlyWhileItsDeviceExists_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("channel");
    // An empty optional means that the stored text gives no usable port.
    QTest::addColumn<std::optional<PortChoice>>("usable");
    QTest::newRow("virtual S950") << "Virtual S950 (built-in)" << 1
                                  << std::optional<PortChoice>(PortChoice::Virtual());
    QTest::newRow("device present")
        << "/dev/null" << 1 << std::optional<PortChoice>(PortChoice::Device("/dev/null"));
    QTest::newRow("device gone") << "/dev/s9link-test-no-such-tty" << 1
                                 << std::optional<PortChoice>();
    QTest::newRow("nothing stored") << "" << 1 << std::optional<PortChoice>();
    // A MIDI line is kept with its channel, and opening it says whether it
    // is still there.
    QTest::newRow("MIDI line") << "jack:s9link-sim" << 9
                               << std::optional(PortChoice::Midi("jack:s9link-sim", 9));
    // A channel outside 1-16 falls back to 1 and is not clamped: 17 gives 1, not 16. The line
    // itself is kept.
    QTest::newRow("MIDI line, channel out of range")
        << "hw:1,0,0" << 17 << std::optional(PortChoice::Midi("hw:1,0,0", 1));
    QTest::newRow("MIDI prefix alone") << "jack:" << 1 << std::optional<PortChoice>();
  }

  void aStoredChoiceIsUsedOnlyWhileItsDeviceExists() {
    QFETCH(QString, stored);
    QFETCH(int, channel);
    QFETCH(std::optional<PortChoice>, usable);
    QCOMPARE(s9gui::UsableStoredPort(stored, channel), usable);
    if (usable) {
      // The text must survive the round trip. It does not include the channel, so the row with
      // channel 17 still gives back "hw:1,0,0".
      QCOMPARE(s9gui::StoredPortText(usable), stored);
    }
  }
};

// The dialogs are widgets and need the application object that this macro's main creates. The moc
// file has to be included after the class, since Q_OBJECT is used in a .cpp file.
QTEST_MAIN(PortChooserTest)
#include "PortChooserTest.moc"
