#pragma once
// Files and folders only the machine user can read: the cloud store, the
// accounts file, the mail outbox, the saved session, the flash-card database,
// the card pictures, the embedded storage folder and exported backups.
#include <QString>

namespace orv {

// Creates dir (and missing parents) when it does not exist; the folder it
// creates gets mode 0700. An existing folder is left as it is.
bool ensurePrivateDir(const QString& dir);

// Creates the SQLite file path with mode 0600 before SQLite opens it (the
// journal files SQLite makes inherit the database file's mode); an existing
// file and its "-wal" and "-shm" files are set to 0600.
void preparePrivateDatabase(const QString& path);

// Sets a regular file to 0600 (a link is not followed).
void makeFilePrivate(const QString& path);

// Creates dir like ensurePrivateDir, then sets it and every folder below it to
// 0700 and every regular file below it to 0600 (links are not followed), so
// files made by an older version, or under a lax umask, become private too.
bool makeTreePrivate(const QString& dir);

}  // namespace orv
