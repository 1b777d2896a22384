#pragma once
// Settings of the deployment this instance talks to: the cloud project options,
// the region of the callable functions, the web domain used in invite links,
// the one account allowed to bootstrap the first admin, the storage host that
// download URLs name, and the address of the study-plan function.
//
// They are read from "orvane.conf" in the config folder (lines "key = value",
// "#" comments, optional "[section]" headers that prefix the keys with
// "section.") and can be overridden on the command line with repeated
// "--setting key=value". A missing file is created as a commented template; a
// malformed file is reported line by line and never rewritten.
#include <QString>
#include <QStringList>

class QCommandLineParser;

namespace orv {

struct CloudProjectOptions {
  QString apiKey;
  QString appId;
  QString messagingSenderId;
  QString projectId = QStringLiteral("orvane");
  QString authDomain = QStringLiteral("auth.orvane.app");
  QString databaseURL;
  QString storageBucket = QStringLiteral("orvane.storage");
  QString measurementId;
  // Address of an orvane-server ("ws://127.0.0.1:8765", "wss://host:8765"):
  // documents and accounts come from it. Empty: the embedded back end of this machine.
  QString server;
  // PEM file of certificates trusted for a wss:// server beside the system's
  // (a deployment's own authority). Empty: the system's certificates only.
  QString caFile;
};

struct DeploymentSettings {
  CloudProjectOptions cloud;
  QString functionsRegion = QStringLiteral("asia-east1");
  QString webDomain = QStringLiteral("https://orvane.app");  // invite links: webDomain + "/join?code=" + code
  QString adminBootstrapEmail;                               // empty: no account may bootstrap the first admin
  QString storageHost = QStringLiteral("storage.orvane.app");
  QString studyPlanUrl;  // HTTPS address of generateStudyPlan; empty: the embedded back end's local planner
  // The outside 45-day revision schedule that the study plan's template option follows.
  QString studyPlanTemplateName = QStringLiteral("45-Day Core Revision Schedule");
  QString studyPlanTemplateShortName = QStringLiteral("CRS");
  // Prefix of every stored room passcode hash; every client of a deployment must use the same.
  QString roomPasswordPrefix = QStringLiteral("orvane.rooms.passcode.v1.2026");

  static constexpr const char* kFileName = "orvane.conf";

  struct LoadResult;
  // Reads configDir/orvane.conf (creating the template when the file is
  // missing), then applies the "key=value" overrides in order.
  static LoadResult load(const QString& configDir, const QStringList& overrides = {});

  // Adds "--setting key=value" (repeatable) to a parser; overridesFrom reads them back.
  static void addCommandLineOptions(QCommandLineParser& parser);
  static QStringList overridesFrom(const QCommandLineParser& parser);

  // Sets one setting by its file key ("functionsRegion", "cloud.projectId", …).
  // False for an unknown key.
  bool set(const QString& key, const QString& value);
  static QStringList keys();

  QString inviteLink(const QString& roomCode) const;

  // The settings of the running instance (loaded at start-up; tests set their own).
  static const DeploymentSettings& current();
  static void setCurrent(const DeploymentSettings& settings);
};

struct DeploymentSettings::LoadResult {
  DeploymentSettings settings;
  // One text per problem ("orvane.conf line 3: …", "--setting …: unknown setting").
  // Settings with a problem keep their defaults; everything else is applied.
  QStringList problems;
  bool ok() const { return problems.isEmpty(); }
};

}  // namespace orv
