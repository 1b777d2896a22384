/*
 * Checks what the analytics and crash reporting calls leave behind, both in the sink's memory and
 * in its JSON line files. Most tests call the service functions in this process and then read the
 * sink that ProfileTest installed, so each starts with fresh records. The process-wide hooks end
 * the process they fire in, so they run in registered child functions, and the parent reads the
 * crash file the child wrote. MessageCapture stands by where a test must also show that reporting
 * stays silent.
 */
#include <QFile>
#include <QMap>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "common/Diagnostics.h"
#include "common/Errors.h"
#include "platform/telemetry/TelemetrySink.h"
#include "support/TestSupport.h"
#include "telemetry/AnalyticsService.h"
#include "telemetry/CrashHooks.h"
#include "telemetry/ErrorReporter.h"

using namespace orv;
using orv::test::ProfileTest;

namespace {

QStringList readLines(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  return lines;
}

QStringList paramNames(const AnalyticsEvent& e) {
  QStringList names;
  for (const auto& [k, v] : e.params) names << k;
  return names;
}

// Collects every Qt message while alive, to show that telemetry prints nothing.
class MessageCapture {
 public:
  MessageCapture() {
    messages().clear();
    // A Qt message handler is a plain function pointer, so the lambda can capture nothing and the
    // list has to be static. The constructor empties it, so a capture starts without the messages
    // of an earlier one. Captures have to be nested, as each puts back the handler it found.
    previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { messages() << m; });
  }
  ~MessageCapture() { qInstallMessageHandler(previous_); }
  static QStringList& messages() {
    static QStringList list;
    return list;
  }

 private:
  QtMessageHandler previous_;
};

void throwKaboom() { throw std::runtime_error("kaboom"); }
// The pointer is volatile, so it is read at the time of the call and the compiler cannot assume
// which function it reaches or that the call throws.
void (*volatile g_thrower)() = &throwKaboom;
// An exception leaving noexcept code ends in std::terminate.
void throwsInNoexcept() noexcept { g_thrower(); }

}  // namespace

// Children for the process-wide hooks: each installs them with a sink in the
// folder given, then dies the way its name says.
ORV_TEST_CHILD(crashByQtFatal) {
  // The folder is the child's first argument, given by the parent test. The sink lives on the
  // stack and is still alive when the hook fires, because the process dies inside this function.
  TelemetrySink sink(args.value(0));
  TelemetrySink::setInstance(&sink);
  // The first call has to return true and the second false. Otherwise the child exits normally
  // with 2, and the parent's check for a crash fails and prints that code.
  if (!installCrashHooks() || installCrashHooks()) return 2;  // once per process
  qFatal("boom %d", 42);
}

ORV_TEST_CHILD(crashByTerminate) {
  TelemetrySink sink(args.value(0));
  TelemetrySink::setInstance(&sink);
  installCrashHooks();
  throwsInNoexcept();
  // Reached only if the exception did not end the process; the parent then sees a normal exit and
  // fails.
  return 0;
}

class TelemetryTest : public ProfileTest {};

// Two kinds of absent value are tried: an invalid QVariant and a null one that still has the type
// QString. Both must drop the whole parameter, not write an empty one.
TEST_F(TelemetryTest, LogEventDropsAbsentParametersAndKeepsOrder) {
  AnalyticsService::logEvent("timer_started", {{"mode", "stopwatch"}, {"subject_id", QVariant()}});
  AnalyticsService::logEvent("timer_stopped", {{"mode", "stopwatch"},
                                               {"subject_id", QVariant(QMetaType::fromType<QString>())},
                                               {"duration_seconds", 75},
                                               {"duration_bucket", durationBucket(75)}});
  const auto events = sink_->recentEvents();
  ASSERT_EQ(events.size(), 2);
  EXPECT_EQ(events[0].name, QStringLiteral("timer_started"));
  EXPECT_EQ(paramNames(events[0]), QStringList{"mode"});
  EXPECT_EQ(paramNames(events[1]), (QStringList{"mode", "duration_seconds", "duration_bucket"}));
  // Index 2 is the bucket because subject_id was dropped, leaving mode, duration_seconds and
  // duration_bucket. 75 seconds falls in the range from 60 to 299.
  EXPECT_EQ(events[1].params[2].second.toString(), QStringLiteral("1_5m"));

  // The file keeps the order too, and the integer stays an integer.
  const QStringList lines = readLines(sink_->analyticsFile());
  ASSERT_EQ(lines.size(), 2);
  const QString& line = lines[1];
  // The order is compared in the raw text, so it does not depend on how a JSON parser stores its
  // keys.
  EXPECT_LT(line.indexOf("\"mode\""), line.indexOf("\"duration_seconds\""));
  EXPECT_LT(line.indexOf("\"duration_seconds\""), line.indexOf("\"duration_bucket\""));
  const auto o = nlohmann::ordered_json::parse(line.toStdString());
  EXPECT_TRUE(o["params"]["duration_seconds"].is_number_integer());
  EXPECT_EQ(o["event"], "timer_stopped");
}

// An event carries the user id that was set when it was logged: the login has u1, while the event
// logged after the id was cleared has none. Clearing the id does not change earlier events.
TEST_F(TelemetryTest, AccountEventsUserIdPropertiesAndCollectionSwitch) {
  AnalyticsService::setAnalyticsUserId("u1");
  AnalyticsService::logLogin("google");
  AnalyticsService::logSignUp();
  AnalyticsService::setAnalyticsUserId(QString());
  AnalyticsService::logEvent("onboarding_complete", {{"category", "Medicine"}});
  setUserProperty("account_type", "unknown");
  auto events = sink_->recentEvents();
  ASSERT_EQ(events.size(), 3);
  EXPECT_EQ(events[0].name, QStringLiteral("login"));
  EXPECT_EQ(events[0].params, (EventParams{{"method", "google"}}));
  EXPECT_EQ(events[0].userId, QStringLiteral("u1"));
  EXPECT_EQ(events[1].name, QStringLiteral("sign_up"));
  EXPECT_EQ(events[1].params, (EventParams{{"method", "email"}}));
  EXPECT_TRUE(events[2].userId.isEmpty());
  EXPECT_EQ(sink_->userProperty("account_type"), QStringLiteral("unknown"));

  // Names and values the service would reject are swallowed.
  AnalyticsService::logEvent("1starts_with_digit");
  AnalyticsService::logEvent("firebase_reserved");
  // One character over the limit: 41 is refused here and 40 is accepted below.
  AnalyticsService::logEvent(QString(41, QLatin1Char('a')));
  for (const char* bad : {"", "_lead", "has space", "dash-ed", "timer_started\n", "caf\u00e9"})
    AnalyticsService::logEvent(QString::fromUtf8(bad));
  AnalyticsService::logEvent(QString(40, QLatin1Char('a')));  // the longest name taken
  AnalyticsService::logEvent("nested", {{"map", QVariantMap{{"a", 1}}}});
  AnalyticsService::setCollectionEnabled(false);
  AnalyticsService::logEvent("while_off");
  AnalyticsService::setCollectionEnabled(true);
  // Three events from the first half plus the name of 40 characters. The refused names, the event
  // with a map as its value and the one logged while collection was off add nothing.
  ASSERT_EQ(sink_->recentEvents().size(), 4);
  EXPECT_EQ(sink_->recentEvents()[3].name, QString(40, QLatin1Char('a')));
}

// Coming back to a page counts as a new view, so /timer is expected twice: once when pushed and
// once when popped to. The entry flagged false and the unnamed one leave no event.
TEST_F(TelemetryTest, ScreenViewsOnlyForNamedPages) {
  auto& observer = ScreenViewObserver::instance();
  observer.didPush({"/timer", true});
  observer.didPush({"/dialog", false});  // a dialog over the page
  observer.didPush({QString(), true});   // unnamed
  observer.didPopTo({"/timer", true});
  observer.didReplace({"/settings", true});
  QStringList names;
  for (const auto& e : sink_->recentEvents()) {
    EXPECT_EQ(e.name, QStringLiteral("screen_view"));
    names << e.params.value(0).second.toString();
  }
  EXPECT_EQ(names, (QStringList{"/timer", "/timer", "/settings"}));
}

// Each bucket is tested on both sides of its limits, and the lower limit belongs to the bucket: 59
// gives lt_1m and 60 gives 1_5m. A negative duration goes to the lowest bucket.
TEST(DurationBucket, Table) {
  const std::pair<qint64, const char*> cases[] = {
      {-1, "lt_1m"},    {0, "lt_1m"},      {59, "lt_1m"},     {60, "1_5m"},     {299, "1_5m"},
      {300, "5_15m"},   {899, "5_15m"},    {900, "15_30m"},   {1799, "15_30m"}, {1800, "30_60m"},
      {3599, "30_60m"}, {3600, "1_2h"},    {7199, "1_2h"},    {7200, "gte_2h"}, {100000, "gte_2h"}};
  for (auto [s, want] : cases) EXPECT_EQ(durationBucket(s), QString::fromLatin1(want)) << s;
}

TEST_F(TelemetryTest, ReportErrorSetsKeysInOrderThenRecordsNonFatalAndPrintsNothing) {
  MessageCapture messages;
  setCrashUserId("u7");
  reportError(std::runtime_error("first"), "stack 1", "sync failed", {{"uid", "u7"}, {"roomId", "ABC123"}});
  reportError(AppError("denied", "permission-denied"), QString(), "no keys");
  // Covers a repeated key and the other value types. With uid and roomId left from the first
  // report, uid takes the new value u8 in first place and count, ratio and ok follow, which makes
  // the five keys checked below.
  reportError(std::runtime_error("again"), "s", "update", {{"uid", "u8"}, {"count", 3}, {"ratio", 0.5}, {"ok", true}});
  EXPECT_TRUE(MessageCapture::messages().isEmpty()) << MessageCapture::messages().join('\n').toStdString();

  const auto crashes = sink_->recentCrashes();
  ASSERT_EQ(crashes.size(), 3);
  EXPECT_FALSE(crashes[0].fatal);
  EXPECT_EQ(crashes[0].error, QStringLiteral("first"));
  EXPECT_EQ(crashes[0].stack, QStringLiteral("stack 1"));
  EXPECT_EQ(crashes[0].reason, QStringLiteral("sync failed"));
  EXPECT_EQ(crashes[0].userId, QStringLiteral("u7"));
  EXPECT_EQ(crashes[1].error, QStringLiteral("denied"));
  EXPECT_FALSE(crashes[1].stack.isEmpty());  // the caller's stack when none is given
  // Keys stay set; a key set again keeps its place.
  QStringList order;
  for (const auto& [k, v] : crashes[2].keys) order << k;
  EXPECT_EQ(order, (QStringList{"uid", "roomId", "count", "ratio", "ok"}));
  EXPECT_EQ(crashes[2].keys[0].second.toString(), QStringLiteral("u8"));

  const QStringList lines = readLines(sink_->crashFile());
  ASSERT_EQ(lines.size(), 3);
  const auto o = nlohmann::ordered_json::parse(lines[0].toStdString());
  EXPECT_EQ(o["keys"].begin().key(), "uid");
  EXPECT_EQ(o["fatal"], false);
  EXPECT_EQ(o["reason"], "sync failed");
}

// In the first report uid is valid and comes before the map, yet no crash may be recorded: one bad
// key stops the whole report. An empty key name does the same.
TEST_F(TelemetryTest, AKeyThatCannotBeSetRecordsNothing) {
  reportError(std::runtime_error("x"), "s", "bad key", {{"uid", "u"}, {"map", QVariantMap{{"a", 1}}}});
  reportError(std::runtime_error("x"), "s", "empty key", {{QString(), 1}});
  EXPECT_TRUE(sink_->recentCrashes().isEmpty());
  setCrashCollectionEnabled(false);
  reportError(std::runtime_error("x"), "s", "while off");
  EXPECT_TRUE(sink_->recentCrashes().isEmpty());
}

TEST_F(TelemetryTest, NeverThrowsWhenItsFilesCannotBeWritten) {
  {
    // A plain file takes the place of the parent folder, so the telemetry folder cannot be created
    // under it. The inner scope closes the file before the sink is pointed there.
    QFile blocker(path("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("a file where the telemetry folder should be");
  }
  sink_->setFolder(path("blocker/telemetry"));
  MessageCapture messages;
  // Two calls make events, the logged event and the screen view; the user property makes none. Two
  // reportError calls, recordFatal and recordUncaught make the four crashes. The null
  // exception_ptr and the thrown int show that a report needs no std::exception.
  EXPECT_NO_THROW({
    AnalyticsService::logEvent("timer_started", {{"mode", "stopwatch"}});
    AnalyticsService::logScreenView("/timer");
    AnalyticsService::setUserProperty("account_type", "unknown");
    reportError(std::runtime_error("x"), "s", "r", {{"uid", "u"}});
    reportError(std::exception_ptr(), QString(), "no error at all");
    recordFatal("fatal", "s", "r");
    EXPECT_TRUE(recordUncaught(std::make_exception_ptr(42)));
  });
  EXPECT_TRUE(MessageCapture::messages().isEmpty());
  EXPECT_EQ(sink_->recentEvents().size(), 2);  // still kept in memory
  EXPECT_EQ(sink_->recentCrashes().size(), 4);

  // Without any sink installed (the default one has no folder) too.
  TelemetrySink::setInstance(nullptr);
  EXPECT_NO_THROW(reportError(std::runtime_error("x"), "s", "r"));
  EXPECT_NO_THROW(AnalyticsService::logEvent("timer_started"));
}

// The second argument is put before the message, giving "QObject::event: escaped". No stack is
// passed in, yet the record must hold one.
TEST_F(TelemetryTest, UncaughtExceptionOfAnEventHandlerIsAFatalRecordReportedAsHandled) {
  EXPECT_TRUE(recordUncaught(std::make_exception_ptr(std::runtime_error("escaped")), "QObject::event"));
  const auto crashes = sink_->recentCrashes();
  ASSERT_EQ(crashes.size(), 1);
  EXPECT_TRUE(crashes[0].fatal);
  EXPECT_EQ(crashes[0].error, QStringLiteral("QObject::event: escaped"));
  EXPECT_FALSE(crashes[0].stack.isEmpty());
}

TEST_F(TelemetryTest, ProcessHooksRecordQtFatalMessagesAndTerminate) {
  const struct {
    const char* child;
    const char* error;
    const char* reason;
  } cases[] = {{"crashByQtFatal", "boom 42", "Qt fatal message"},
               {"crashByTerminate", "uncaught exception: kaboom", "terminate"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.child);
    const QString folder = path(QString::fromLatin1(c.child));
    const auto r = orv::test::runChild(QString::fromLatin1(c.child), {folder});
    // waitForChild also sets crashed on a time-out, so this alone does not prove that the hook
    // ran; the checks on the file and the output below do.
    ASSERT_TRUE(r.crashed) << r.exitCode << r.output.toStdString();
    const QStringList lines = readLines(folder + "/crashes.jsonl");
    // Exactly one record is expected, so a death that passes through more than one hook must not
    // be written twice.
    ASSERT_EQ(lines.size(), 1) << r.output.toStdString();
    const auto o = nlohmann::ordered_json::parse(lines[0].toStdString());
    EXPECT_EQ(o["fatal"], true);
    EXPECT_EQ(o["error"], c.error);
    EXPECT_EQ(o["reason"], c.reason);
    // The previous handlers still ran: Qt's prints the message, the runtime's the exception.
    EXPECT_TRUE(r.output.contains(QByteArray(c.child) == "crashByQtFatal" ? "boom 42" : "kaboom"));
  }
}
