#pragma once
// Opens the cloud back end of this process when none is installed yet: the
// orvane-server that the deployment setting cloud.server names, or else the
// embedded document store (a SQLite file shared by every app process on the
// machine) at AppPaths::current().storeFile, with the services around it.
#include <QString>

namespace orv {

// Throws CloudError("unavailable") when no store can be opened.
void initializeCloud();
// A message for the user about the store, once (a damaged file that was kept
// aside and replaced by a fresh one), else empty.
QString takeCloudStoreNotice();
// Why the store could not be opened (which file, and what is wrong with it), once;
// empty when it opened.
QString takeCloudStoreFailure();
// Closes what initializeCloud opened (before the application object goes).
void shutdownCloud();

}  // namespace orv
