/*
 * Drives the telemetry sink past its size limits and reads the files back from disk. Events go to
 * a log that rotates through numbered files, errors to a separate crash file, and both hold one
 * JSON record per line.
 */
#include "platform/telemetry/TelemetrySink.h"

#include <QDir>
#include <QFile>
#include <nlohmann/json.hpp>

#include "support/TestSupport.h"

using namespace orv;
using orv::test::ProfileTest;

class TelemetrySinkTest : public ProfileTest {};

TEST_F(TelemetrySinkTest, FilesRotateWithinTheirBoundAndEveryLineIsJson) {
  sink_->setMaxFileBytes(1024);
  sink_->setMaxRotatedFiles(2);
  for (int i = 0; i < 100; ++i) sink_->logEvent(QStringLiteral("event_%1").arg(i), TelemetryParams{{"i", i}});
  sink_->recordError(QStringLiteral("e"), QString(100000, QLatin1Char('s')), QStringLiteral("huge stack"), false);

  const QString file = sink_->analyticsFile();
  EXPECT_TRUE(QFile::exists(file + ".1"));
  EXPECT_TRUE(QFile::exists(file + ".2"));
  EXPECT_FALSE(QFile::exists(file + ".3"));
  QStringList all;
  // From oldest to newest, so that the collected names come out in the order they were logged.
  for (const QString& f : {file + ".2", file + ".1", file}) {
    QFile in(f);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    EXPECT_LE(bytes.size(), 1024) << f.toStdString();
    for (const QByteArray& line : bytes.split('\n')) {
      // The newline that ends the last record leaves an empty piece after the split.
      if (line.isEmpty()) continue;
      const auto o = nlohmann::json::parse(line.toStdString());  // throws on a torn line
      all << QString::fromStdString(o["event"].get<std::string>());
    }
  }
  // The newest events survive, in order, ending with the last one.
  ASSERT_FALSE(all.isEmpty());
  EXPECT_EQ(all.last(), QStringLiteral("event_99"));
  // mid(6) drops "event_", so "event_42" compares as 42; as text, "event_9" would sort after
  // "event_10".
  for (int i = 1; i < all.size(); ++i) EXPECT_LT(all[i - 1].mid(6).toInt(), all[i].mid(6).toInt());

  // One oversized record is capped rather than dropped; the time comes from the clock.
  QFile crashes(sink_->crashFile());
  ASSERT_TRUE(crashes.open(QIODevice::ReadOnly));
  // Parsing the whole file as one value also shows that it holds a single record.
  const auto o = nlohmann::json::parse(crashes.readAll().trimmed().toStdString());
  EXPECT_LT(o["stack"].get<std::string>().size(), 40000u);
  EXPECT_EQ(o["time"], "2026-03-10T08:00:00.000Z");
}
