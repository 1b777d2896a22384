/*
 * Runs DeploymentSettings::load on a configuration file in the fixture's configDir and compares
 * the settings and the list of problems that come back. It covers a missing file, a file with
 * command-line overrides on top, and a file with bad lines. The fixture's helpers write and read
 * the raw file, so the tests also see what load did to it on disk.
 */
#include "platform/DeploymentSettings.h"

#include <QCommandLineParser>
#include <QFile>

#include "support/TestSupport.h"

using namespace orv;

namespace {

class DeploymentSettingsTest : public orv::test::ProfileTest {
 protected:
  QString file() const { return paths_.configDir + QStringLiteral("/orvane.conf"); }
  void write(const QByteArray& text) {
    // WriteOnly replaces what the file held, and the QFile closes when the function ends, so the
    // text is on disk before load runs.
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  QByteArray read() const {
    QFile f(file());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
};

TEST_F(DeploymentSettingsTest, AMissingFileBecomesATemplateOfTheDefaults) {
  const auto r = DeploymentSettings::load(paths_.configDir);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.settings.functionsRegion, QStringLiteral("asia-east1"));
  EXPECT_TRUE(r.settings.adminBootstrapEmail.isEmpty());
  EXPECT_TRUE(r.settings.studyPlanUrl.isEmpty());
  const QByteArray text = read();
  EXPECT_TRUE(text.contains("# functionsRegion = asia-east1"));
  EXPECT_TRUE(text.contains("# adminBootstrapEmail = \n"));
  // The second load reads the template written by the first; its settings are commented out, so
  // the defaults must come back.
  const auto again = DeploymentSettings::load(paths_.configDir);
  EXPECT_TRUE(again.ok());
  EXPECT_EQ(again.settings.storageHost, r.settings.storageHost);
}

TEST_F(DeploymentSettingsTest, FileValuesThenCommandLineOverrides) {
  // The text mixes the accepted forms: keys before any section, quoted values, and an equals sign
  // without spaces. Keys under [cloud] end up in settings.cloud, and the quotes keep the outer
  // spaces of apiKey.
  const QByteArray text =
      "# deployment\n"
      "functionsRegion = europe-west1\n"
      "adminBootstrapEmail = boss@example.com\n"
      "webDomain = \"https://study.example/\"\n"
      "[cloud]\n"
      "projectId = demo-project\n"
      "apiKey=\"  key with spaces  \"\n";
  write(text);
  QCommandLineParser parser;
  DeploymentSettings::addCommandLineOptions(parser);
  parser.parse({QStringLiteral("orvane"), QStringLiteral("--setting"), QStringLiteral("functionsRegion=asia-east1"),
                QStringLiteral("--setting"), QStringLiteral("studyPlanUrl=https://plans.example/generateStudyPlan")});
  const auto r = DeploymentSettings::load(paths_.configDir, DeploymentSettings::overridesFrom(parser));
  EXPECT_TRUE(r.ok()) << r.problems.join(QLatin1Char('\n')).toStdString();
  const DeploymentSettings& s = r.settings;
  // The file says europe-west1 and the command line asia-east1: the command line wins.
  EXPECT_EQ(s.functionsRegion, QStringLiteral("asia-east1"));
  EXPECT_EQ(s.adminBootstrapEmail, QStringLiteral("boss@example.com"));
  EXPECT_EQ(s.cloud.projectId, QStringLiteral("demo-project"));
  EXPECT_EQ(s.cloud.apiKey, QStringLiteral("  key with spaces  "));
  EXPECT_EQ(s.studyPlanUrl, QStringLiteral("https://plans.example/generateStudyPlan"));
  // The slash that ends webDomain is not doubled in the link.
  EXPECT_EQ(s.inviteLink(QStringLiteral("AB12CD")), QStringLiteral("https://study.example/join?code=AB12CD"));
}

TEST_F(DeploymentSettingsTest, ProblemsAreReportedAndTheFileIsLeftAlone) {
  const QByteArray text = "functionsRegion = us-central1\nthis line is wrong\nfavouriteColour = blue\n[broken\n";
  write(text);
  const auto r = DeploymentSettings::load(paths_.configDir, {QStringLiteral("noEquals"), QStringLiteral("nope=1")});
  ASSERT_EQ(r.problems.size(), 5) << r.problems.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(r.problems[0], QStringLiteral("orvane.conf line 2: expected \"key = value\""));
  EXPECT_EQ(r.problems[1], QStringLiteral("orvane.conf line 3: unknown setting \"favouriteColour\""));
  EXPECT_EQ(r.settings.functionsRegion, QStringLiteral("us-central1"));  // the good lines still count
  EXPECT_EQ(read(), text);
}

}  // namespace
