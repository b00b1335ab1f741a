// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON writer of the commands' --json output: every string comes out as
// valid JSON text, whatever bytes it held, and the documents are put together
// with their commas where a parser wants them.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <string>

#include "cli/Json.h"
#include "cli/Report.h"

using s9::cli::JsonString;
using s9::cli::JsonWriter;

// Compares the JSON writer's text, the written report, its exit status and the batch outcome with
// values spelled out here, needing neither a device nor a file. Qt Test runs each private slot as
// a test of its own and feeds strings() one row of strings_data() at a time. The slots share no
// state, so their order does not matter. Text is checked exactly where escapes and commas count,
// and read back through Qt's parser where only the content does.
class JsonTest : public QObject {
  Q_OBJECT

 private slots:
  // Some literals are split, as in "\xc4" "BC", because a hex escape swallows every hex digit
  // after it, and B and C are hex digits.
  void strings_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("plain") << QByteArray("KICK") << QByteArray("\"KICK\"");
    QTest::newRow("empty") << QByteArray("") << QByteArray("\"\"");
    QTest::newRow("quote and backslash") << QByteArray("a\"b\\c") << QByteArray("\"a\\\"b\\\\c\"");
    QTest::newRow("the short escapes")
        << QByteArray("\b\f\n\r\t") << QByteArray("\"\\b\\f\\n\\r\\t\"");
    QTest::newRow("other control characters")
        << QByteArray("\x01\x1f", 2) << QByteArray("\"\\u0001\\u001f\"");
    // The length 3 is needed: without it QByteArray would stop at the NUL and the row would test
    // only "a".
    QTest::newRow("NUL") << QByteArray("a\0b", 3) << QByteArray("\"a\\u0000b\"");
    // JSON demands escapes only for the quote, the backslash and characters below 0x20, so 0x2f
    // and 0x7f pass unchanged.
    QTest::newRow("slash and DEL stay") << QByteArray("a/b\x7f") << QByteArray("\"a/b\x7f\"");
    // A name from the sampler, converted from Latin-1: two bytes a character.
    QTest::newRow("non-ASCII UTF-8 stays") << QByteArray(
                                                  "\xc3\x84"
                                                  "BC \xe2\x82\xac \xf0\x9f\x8e\xb9")
                                           << QByteArray(
                                                  "\"\xc3\x84"
                                                  "BC \xe2\x82\xac \xf0\x9f\x8e\xb9\"");
    // Bytes that are no UTF-8 (a name in another encoding, a device's
    // description) become U+FFFD, one for each byte.
    QTest::newRow("a Latin-1 byte") << QByteArray(
                                           "\xc4"
                                           "BC")
                                    << QByteArray("\"\\ufffdBC\"");
    // 0xe2 opens a three-byte sequence and 0x82 continues it, but the third byte is absent, so
    // both bytes are replaced one by one.
    QTest::newRow("a cut sequence at the end")
        << QByteArray("a\xe2\x82") << QByteArray("\"a\\ufffd\\ufffd\"");
    QTest::newRow("a lone continuation byte") << QByteArray("\x80z") << QByteArray("\"\\ufffdz\"");
    // Decoded carelessly, c0 af gives 0x2f, a slash; UTF-8 allows only the shortest form, so
    // neither byte counts.
    QTest::newRow("an overlong slash")
        << QByteArray("\xc0\xaf") << QByteArray("\"\\ufffd\\ufffd\"");
    // The same 0x2f stretched over three bytes.
    QTest::newRow("an overlong three-byte form")
        << QByteArray("\xe0\x80\xaf") << QByteArray("\"\\ufffd\\ufffd\\ufffd\"");
    // These bytes would decode to U+D800, a surrogate half, which UTF-8 may not carry.
    QTest::newRow("a surrogate") << QByteArray("\xed\xa0\x80")
                                 << QByteArray("\"\\ufffd\\ufffd\\ufffd\"");
    // These would decode to 0x110000, one past the last code point.
    QTest::newRow("beyond U+10FFFF")
        << QByteArray("\xf4\x90\x80\x80") << QByteArray("\"\\ufffd\\ufffd\\ufffd\\ufffd\"");
  }
  void strings() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, json);
    // The size is passed along so that the row with a NUL reaches JsonString whole.
    const std::string out = JsonString(std::string_view(text.constData(), text.size()));
    QCOMPARE(QByteArray::fromStdString(out), json);
    // And a JSON parser reads it back as one string.
    QJsonParseError error{};
    // The string is wrapped as an object's value because a QJsonDocument holds an object or an
    // array at its top, not a bare string.
    const QJsonDocument document =
        QJsonDocument::fromJson("{\"s\":" + QByteArray::fromStdString(out) + "}", &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    QVERIFY(document.object().value("s").isString());
  }

  void documents() {
    JsonWriter json;
    json.BeginObject().Key("samples").BeginArray();
    // Two elements are the least that show a comma between objects and none before the first or
    // after the last.
    for (const int number : {0, 1}) {
      json.BeginObject().Key("number").Number(number).Key("name").String("A\"B").EndObject();
    }
    // The empty array and object are each followed by another key, so a comma must also come after
    // a container that held nothing.
    json.EndArray()
        .Key("empty")
        .BeginArray()
        .EndArray()
        .Key("none")
        .BeginObject()
        .EndObject()
        .Key("baud")
        .Null()
        .Key("on")
        .Bool(true)
        .Key("off")
        .Bool(false)
        .Key("low")
        .Number(-50)
        .EndObject();
    // Compared as text, since a parsed QJsonObject sorts its keys and would hide the order they
    // were written in.
    QCOMPARE(
        QString::fromStdString(json.Text()),
        QString(
            "{\"samples\":[{\"number\":0,\"name\":\"A\\\"B\"},{\"number\":1,\"name\":\"A\\\"B\"}],"
            "\"empty\":[],\"none\":{},\"baud\":null,\"on\":true,\"off\":false,\"low\":-50}"));
  }

  // A report reads back as the document s9link-cli(1) describes: every
  // outcome and item status by its word, an item's reason only when it has
  // one, and what a partial send left on the sampler.
  void aReportIsOneDocumentWithEveryItem() {
    s9::OperationReport report;
    report.outcome = s9::Outcome::kStopped;
    report.headline = "Stopped by the user after \"b.wav\".";
    report.reason = "stopped by the user";
    s9::PartialSample left;
    left.number = 3;
    left.name = "03";
    left.words = 120;
    left.length = 1000;
    // One item for each status, in the order of the statuses array below; change both together.
    report.items = {
        {"a.wav", s9::ItemStatus::kDone, "", {}},
        {"b.wav", s9::ItemStatus::kPartial, "only 120 of 1000 sample words arrived", left},
        {"EMPTY", s9::ItemStatus::kSkipped, "it holds no words", {}},
        {"c.wav", s9::ItemStatus::kFailed, "the file was not accepted", {}},
        {"d.prg", s9::ItemStatus::kNotReached, "", {}}};
    JsonWriter json;
    s9::cli::WriteReport(json, "put", report);
    QJsonParseError error{};
    // A failed parse yields an empty object here, so the error is compared first to report the
    // real cause.
    const QJsonObject doc =
        QJsonDocument::fromJson(QByteArray::fromStdString(json.Text()), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(doc.value("command").toString(), QString("put"));
    QCOMPARE(doc.value("outcome").toString(), QString("stopped"));
    QCOMPARE(doc.value("headline").toString(), QString("Stopped by the user after \"b.wav\"."));
    QCOMPARE(doc.value("reason").toString(), QString("stopped by the user"));
    const QJsonArray items = doc.value("items").toArray();
    // QCOMPARE leaves the test on a mismatch, so the loop below can index 0 to 4.
    QCOMPARE(items.size(), 5);
    const char* statuses[] = {"done", "partial", "skipped", "failed", "not reached"};
    for (int i = 0; i < 5; ++i) {
      QCOMPARE(items[i].toObject().value("status").toString(), QString(statuses[i]));
    }
    // The empty reason of a.wav must leave the key out, not write it as "".
    QVERIFY(!items[0].toObject().contains("reason"));
    QVERIFY(!items[0].toObject().contains("left"));
    const QJsonObject partial = items[1].toObject().value("left").toObject();
    // toInt() gives 0 for a key that is absent, so the nonzero numbers set above tell a written
    // value from a lost one.
    QCOMPARE(partial.value("number").toInt(), 3);
    QCOMPARE(partial.value("name").toString(), QString("03"));
    QCOMPARE(partial.value("words").toInt(), 120);
    QCOMPARE(partial.value("length").toInt(), 1000);
    QCOMPARE(s9::cli::ExitStatusOf(report), 1);
  }

  void onlyADoneOperationExitsWithZero() {
    for (const auto outcome : {s9::Outcome::kDone, s9::Outcome::kPartial, s9::Outcome::kFailed,
                               s9::Outcome::kRefused, s9::Outcome::kStopped}) {
      s9::OperationReport report;
      report.outcome = outcome;
      QCOMPARE(s9::cli::ExitStatusOf(report), outcome == s9::Outcome::kDone ? 0 : 1);
    }
  }

  // A batch's outcome follows its items: a skipped item does not spoil a
  // done batch, one done item among failures makes it partial.
  void theOutcomeOfABatchFollowsItsItems() {
    using s9::ItemStatus;
    using s9::Outcome;
    // Builds items that differ only in status, so the result can depend on nothing but the
    // statuses and the stopped flag.
    const auto of = [](std::vector<ItemStatus> statuses, bool stopped = false) {
      std::vector<s9::ItemReport> items;
      for (const ItemStatus status : statuses) {
        items.push_back({"x", status, "", {}});
      }
      return s9::OutcomeOfItems(items, stopped);
    };
    QCOMPARE(of({ItemStatus::kDone, ItemStatus::kSkipped}), Outcome::kDone);
    // A batch without items has nothing that failed, so it counts as done.
    QCOMPARE(of({}), Outcome::kDone);
    QCOMPARE(of({ItemStatus::kDone, ItemStatus::kFailed, ItemStatus::kNotReached}),
             Outcome::kPartial);
    // A partial item does not count as a done one: with no item done, the batch has failed.
    QCOMPARE(of({ItemStatus::kPartial, ItemStatus::kNotReached}), Outcome::kFailed);
    // Being stopped outranks the items, even when each of them is done.
    QCOMPARE(of({ItemStatus::kDone}, true), Outcome::kStopped);
  }
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(JsonTest)
#include "JsonTest.moc"
