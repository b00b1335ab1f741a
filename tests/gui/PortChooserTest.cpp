// "Select Port" and the port that asks it: preselection, typed devices, and a
// device that will not open being asked for again.
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include "gui/ChoosablePort.h"
#include "gui/PortChooserDialog.h"

using s9gui::PortChoice;
using s9gui::PortChooserDialog;

namespace {

// Gives an empty string when no row is selected, so the tests can check for "nothing selected"
// without handling a null item.
QString SelectedText(const PortChooserDialog& dialog) {
  const QList<QListWidgetItem*> selected = dialog.portList()->selectedItems();
  return selected.isEmpty() ? QString() : selected.front()->text();
}

// Finds the button box by its type alone, as the tests need no object name for it.
bool OkEnabled(const PortChooserDialog& dialog) {
  return dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled();
}

}  // namespace

class PortChooserTest : public QObject {
  Q_OBJECT

 private slots:
  void theVirtualS950IsListedFirstAndPreselected() {
    // The dialog is not run, only built; the choice can be read from its widgets at once.
    PortChooserDialog dialog(PortChoice::Virtual());
    QCOMPARE(dialog.portList()->item(0)->text(), QString("Virtual S950 (built-in)"));
    QCOMPARE(SelectedText(dialog), QString("Virtual S950 (built-in)"));
    QCOMPARE(dialog.Choice(), PortChoice::Virtual());
    QVERIFY(OkEnabled(dialog));
  }

  void anUnlistedDeviceIsPreselectedAsTypedText() {
    // A device missing from the list goes into the text field and leaves the list without a
    // selection, so just one of the two holds the choice.
    PortChooserDialog dialog(PortChoice::Device("/dev/pts/7"));
    QCOMPARE(dialog.deviceEdit()->text(), QString("/dev/pts/7"));
    QVERIFY(SelectedText(dialog).isEmpty());
    QCOMPARE(dialog.Choice(), PortChoice::Device("/dev/pts/7"));
  }

  void typingAPathReplacesTheListedChoice() {
    // With neither a previous choice nor a pick there is nothing to return, and "OK" stays off.
    PortChooserDialog dialog(std::nullopt);
    QCOMPARE(dialog.Choice(), std::nullopt);
    QVERIFY(!OkEnabled(dialog));

    dialog.portList()->setCurrentRow(0);
    QCOMPARE(dialog.Choice(), PortChoice::Virtual());
    // Typing has to drop the selected row, or the dialog would hold two different answers at once.
    QTest::keyClicks(dialog.deviceEdit(), "/dev/pts/3");
    QVERIFY(SelectedText(dialog).isEmpty());
    QCOMPARE(dialog.Choice(), PortChoice::Device("/dev/pts/3"));

    // Picking the virtual S950 again empties the typed path.
    dialog.portList()->setCurrentRow(0);
    QVERIFY(dialog.deviceEdit()->text().isEmpty());
    QCOMPARE(dialog.Choice(), PortChoice::Virtual());
  }

  void aDeviceThatWillNotOpenIsAskedForAgain() {
    // The prompt takes its answers from the front, one for each time it is asked. Every expected
    // question needs an entry, since front() must not be called on an empty vector.
    std::vector<PortChoice> answers = {PortChoice::Device("/dev/s9link-test-no-such-tty"),
                                       PortChoice::Virtual()};
    // Holds what the prompt was given as the previous choice each time. Its size counts how often
    // the user was asked.
    std::vector<std::optional<PortChoice>> preselected;
    s9gui::ChoosablePort port(
        [&](const std::optional<PortChoice>& previous) {
          preselected.push_back(previous);
          const PortChoice answer = answers.front();
          answers.erase(answers.begin());
          return std::optional<PortChoice>(answer);
        },
        s9gui::VirtualLine::kInstant);

    QVERIFY_THROWS_EXCEPTION(s9::PortError, port.Open());
    // A failed device is no longer the choice, so the next Open() asks again. It is still
    // remembered for the preselection, as preselected[1] shows below.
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
    QVERIFY(port.Configure({9600, false, true}));
    QCOMPARE(port.Choice(), PortChoice::Virtual());
    QVERIFY(!port.IsOpen());
    port.Open();
    // Still two: the openings after Close() and Configure() went to the chosen port without
    // asking.
    QCOMPARE(preselected.size(), std::size_t{2});
    QCOMPARE(port.virtualPort().LastSettings(), (s9::PortSettings{9600, false, true}));

    // ForgetChoice does: the next use asks, with the last choice preselected.
    port.ForgetChoice();
    QVERIFY(!port.IsOpen());
    QCOMPARE(port.Choice(), std::nullopt);
    // Refilled because both earlier answers have been used up, and the next opening asks once
    // more.
    answers = {PortChoice::Virtual()};
    port.Open();
    QCOMPARE(preselected.size(), std::size_t{3});
    QCOMPARE(preselected[2], PortChoice::Virtual());
  }

  void aStoredChoiceIsUsedOnlyWhileItsDeviceExists_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<std::optional<PortChoice>>("usable");
    QTest::newRow("virtual S950") << "Virtual S950 (built-in)"
                                  << std::optional<PortChoice>(PortChoice::Virtual());
    // "/dev/null" stands for a device that is present; the path is looked up and does not have to
    // be a serial port.
    QTest::newRow("device present")
        << "/dev/null" << std::optional<PortChoice>(PortChoice::Device("/dev/null"));
    QTest::newRow("device gone") << "/dev/s9link-test-no-such-tty" << std::optional<PortChoice>();
    QTest::newRow("nothing stored") << "" << std::optional<PortChoice>();
  }

  void aStoredChoiceIsUsedOnlyWhileItsDeviceExists() {
    QFETCH(QString, stored);
    QFETCH(std::optional<PortChoice>, usable);
    QCOMPARE(s9gui::UsableStoredPort(stored), usable);
    // A usable choice has to turn back into the very text it was read from, or the stored value
    // would change between runs.
    if (usable) {
      QCOMPARE(s9gui::StoredPortText(usable), stored);
    }
  }
};

QTEST_MAIN(PortChooserTest)
#include "PortChooserTest.moc"
