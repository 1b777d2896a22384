/*
 * Loads the deployment settings and maps their text keys to struct members through one table,
 * kFields. The file template, key lookup and key list all come from that table. load starts from
 * the defaults, applies the file, then the command-line overrides, both through set, and collects
 * problems instead of stopping. The caller passes the result to setCurrent to make it the one
 * current() returns.
 */
#include "platform/DeploymentSettings.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

namespace orv {

namespace {

DeploymentSettings& currentSettings() {
  static DeploymentSettings s;
  return s;
}

// One row of the key table. Exactly one of member and cloudMember is set per row, because a
// pointer to a member of the nested cloud struct has a different type; fieldOf relies on this.
struct Field {
  const char* key;
  QString DeploymentSettings::*member = nullptr;
  QString CloudProjectOptions::*cloudMember = nullptr;
  const char* help;
};

// A new setting needs a row here to be settable, listed by keys() and written to the template.
const Field kFields[] = {
    {"cloud.apiKey", nullptr, &CloudProjectOptions::apiKey, "cloud project: API key"},
    {"cloud.appId", nullptr, &CloudProjectOptions::appId, "cloud project: app id"},
    {"cloud.messagingSenderId", nullptr, &CloudProjectOptions::messagingSenderId, "cloud project: sender id"},
    {"cloud.projectId", nullptr, &CloudProjectOptions::projectId, "cloud project: project id"},
    {"cloud.authDomain", nullptr, &CloudProjectOptions::authDomain,
     "cloud project: auth domain (host of password-reset links)"},
    {"cloud.databaseURL", nullptr, &CloudProjectOptions::databaseURL, "cloud project: database URL"},
    {"cloud.storageBucket", nullptr, &CloudProjectOptions::storageBucket, "cloud project: storage bucket"},
    {"cloud.measurementId", nullptr, &CloudProjectOptions::measurementId, "cloud project: measurement id"},
    {"cloud.server", nullptr, &CloudProjectOptions::server,
     "address of an orvane-server (ws://127.0.0.1:8765 on this machine, wss://host:port otherwise); empty: this machine's embedded back end"},
    {"cloud.caFile", nullptr, &CloudProjectOptions::caFile,
     "PEM file of certificates that a wss:// server's certificate may be signed by, beside the system's"},
    {"functionsRegion", &DeploymentSettings::functionsRegion, nullptr, "region of the callable functions"},
    {"webDomain", &DeploymentSettings::webDomain, nullptr, "web domain of invite links"},
    {"adminBootstrapEmail", &DeploymentSettings::adminBootstrapEmail, nullptr,
     "the one account that may grant itself the first admin access (empty: nobody)"},
    {"storageHost", &DeploymentSettings::storageHost, nullptr, "host named by storage download URLs"},
    {"studyPlanUrl", &DeploymentSettings::studyPlanUrl, nullptr,
     "HTTPS address of the study-plan function (empty: the embedded back end's local planner)"},
    {"studyPlanTemplateName", &DeploymentSettings::studyPlanTemplateName, nullptr,
     "name of the 45-day revision schedule the study plan's template option follows"},
    {"studyPlanTemplateShortName", &DeploymentSettings::studyPlanTemplateShortName, nullptr,
     "short name of that schedule"},
    {"roomPasswordPrefix", &DeploymentSettings::roomPasswordPrefix, nullptr,
     "prefix of stored room passcode hashes (every client of the deployment must use the same)"},
};

// Matches the whole key, case included, and returns a pointer into the static table, or null for
// an unknown key.
const Field* findField(const QString& key) {
  for (const Field& f : kFields)
    if (key == QLatin1String(f.key)) return &f;
  return nullptr;
}

QString* fieldOf(DeploymentSettings& s, const Field& f) {
  return f.member ? &(s.*f.member) : &(s.cloud.*f.cloudMember);
}

// Values may be written in double quotes to keep surrounding blanks or a "#".
QString unquote(QString v) {
  // Blanks outside the quotes go first, then one pair of quotes, so blanks inside survive. The
  // size check keeps a lone quote character from counting as both ends.
  v = v.trimmed();
  if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"'))) v = v.mid(1, v.size() - 2);
  return v;
}

QString templateText() {
  QString t;
  QTextStream out(&t);
  out << "# Orvane deployment settings. Uncomment a line to change a setting;\n"
         "# \"--setting key=value\" on the command line overrides this file.\n\n";
  const DeploymentSettings defaults;
  for (const Field& f : kFields) {
    // fieldOf needs a mutable object, hence the copy; the row for cloud.projectId becomes "#
    // cloud.projectId = orvane".
    DeploymentSettings copy = defaults;
    out << "# " << f.help << "\n# " << f.key << " = " << *fieldOf(copy, f) << "\n\n";
  }
  return t;
}

}  // namespace

// An empty value is stored like any other and replaces the default; an unknown key changes
// nothing.
bool DeploymentSettings::set(const QString& key, const QString& value) {
  const Field* f = findField(key);
  if (!f) return false;
  *fieldOf(*this, *f) = value;
  return true;
}

QStringList DeploymentSettings::keys() {
  QStringList out;
  for (const Field& f : kFields) out << QLatin1String(f.key);
  return out;
}

// Problems in the file do not prevent the overrides from being applied, and settings always holds
// a usable set of values.
DeploymentSettings::LoadResult DeploymentSettings::load(const QString& configDir, const QStringList& overrides) {
  LoadResult r;
  const QString path = QDir(configDir).filePath(QLatin1String(kFileName));
  QFile file(path);
  if (!file.exists()) {
    // First run: leave a template that lists every setting with its default.
    QDir().mkpath(configDir);
    // QSaveFile puts the file in place only on commit, so an interrupted write leaves no partial
    // template. Every setting in it is commented out, so this run goes on with the defaults.
    QSaveFile out(path);
    if (out.open(QIODevice::WriteOnly)) {
      out.write(templateText().toUtf8());
      out.commit();
    }
  } else if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    r.problems << QStringLiteral("%1: cannot be read (%2)").arg(path, file.errorString());
  } else {
    QString section;
    int lineNo = 0;
    QTextStream in(&file);
    while (!in.atEnd()) {
      ++lineNo;
      const QString line = in.readLine().trimmed();
      if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';'))) continue;
      const QString where = QStringLiteral("%1 line %2").arg(QLatin1String(kFileName)).arg(lineNo);
      if (line.startsWith(QLatin1Char('['))) {
        if (!line.endsWith(QLatin1Char(']')) || line.size() < 3) {
          r.problems << where + QStringLiteral(": malformed section header");
          // Keys after a malformed header are read as top-level ones instead of joining the
          // previous section.
          section.clear();
          continue;
        }
        // "[cloud]" gives "cloud"; the prefix lasts until the next header.
        section = line.mid(1, line.size() - 2).trimmed();
        continue;
      }
      const qsizetype eq = line.indexOf(QLatin1Char('='));
      // Rejects both a line without "=" (-1) and one with nothing before it (0). Only the first
      // "=" splits, so a value may contain more of them.
      if (eq <= 0) {
        r.problems << where + QStringLiteral(": expected \"key = value\"");
        continue;
      }
      QString key = line.left(eq).trimmed();
      // Under "[cloud]", "projectId" becomes "cloud.projectId". A key already written with its
      // prefix belongs outside the section, since there it would become "cloud.cloud.projectId"
      // and be reported as unknown.
      if (!section.isEmpty()) key = section + QLatin1Char('.') + key;
      if (!r.settings.set(key, unquote(line.mid(eq + 1))))
        r.problems << where + QStringLiteral(": unknown setting \"%1\"").arg(key);
    }
  }
  // Runs after the file so that the command line wins; when a key is repeated, the last override
  // stands. Sections play no part here: keys are given in full.
  for (const QString& o : overrides) {
    const qsizetype eq = o.indexOf(QLatin1Char('='));
    if (eq <= 0) {
      r.problems << QStringLiteral("--setting %1: expected key=value").arg(o);
      continue;
    }
    const QString key = o.left(eq).trimmed();
    if (!r.settings.set(key, unquote(o.mid(eq + 1))))
      r.problems << QStringLiteral("--setting %1: unknown setting \"%2\"").arg(o, key);
  }
  return r;
}

void DeploymentSettings::addCommandLineOptions(QCommandLineParser& parser) {
  parser.addOption(QCommandLineOption(QStringLiteral("setting"),
                                      QStringLiteral("Override a deployment setting of orvane.conf (repeatable)."),
                                      QStringLiteral("key=value")));
}

// The option name must match the one registered in addCommandLineOptions, and the parser must have
// processed the arguments first.
QStringList DeploymentSettings::overridesFrom(const QCommandLineParser& parser) {
  return parser.values(QStringLiteral("setting"));
}

QString DeploymentSettings::inviteLink(const QString& roomCode) const {
  QString base = webDomain.trimmed();
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  return base + QStringLiteral("/join?code=") + roomCode;
}

const DeploymentSettings& DeploymentSettings::current() { return currentSettings(); }
void DeploymentSettings::setCurrent(const DeploymentSettings& settings) { currentSettings() = settings; }

}  // namespace orv
