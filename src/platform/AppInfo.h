#pragma once
// Two process-wide values cached at start-up: the application documents folder
// (card images stored as local references resolve against it, backups are
// written below it) and the app version text (written into leaderboard entries).
#include <QString>

namespace orv {

// The documents folder of this instance (inside its profile data folder, so two
// profiles never share card images). Creates it; empty until cached.
QString documentsDirectoryPath();
// Stores the path; throws AppError when the folder cannot be created.
void cacheDocumentsDirectory();

// The version text; empty until cacheAppVersion has run.
QString appVersionText();
// When the text is empty, reads the version of this build. Never throws: a
// failure leaves the text empty.
void cacheAppVersion();

// Tests: puts both values back to their unset state, and replaces the source
// of the version text (nullptr = the build's version).
void resetAppInfoForTests(QString (*versionSource)() = nullptr);

}  // namespace orv
