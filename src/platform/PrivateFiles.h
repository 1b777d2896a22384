#pragma once
// Files and folders only the machine user can read: the cloud store, the
// accounts file, the mail outbox and the saved session.
#include <QString>

namespace orv {

// Creates dir (and missing parents) when it does not exist; the folder it
// creates gets mode 0700. An existing folder is left as it is.
bool ensurePrivateDir(const QString& dir);

// Creates the SQLite file path with mode 0600 before SQLite opens it (the
// journal files SQLite makes inherit the database file's mode); an existing
// file and its "-wal" and "-shm" files are set to 0600.
void preparePrivateDatabase(const QString& path);

}  // namespace orv
