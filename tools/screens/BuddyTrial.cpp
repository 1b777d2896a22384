// The helpers of tools/cards-share-trial and tools/rooms-keyboard-trial, which
// run app windows as study buddies.
//   ORVANE_TEST_CHILD=buddyTrialPair build/tools/orvane-screens STORE PROFILE-A PROFILE-B
// writes, from each profile's own signed-in client, its user's studyPartnerId
// (the other user) as an accepted buddy request leaves it, so both apps start
// paired.
//   ORVANE_TEST_CHILD=buddyTrialRequest build/tools/orvane-screens STORE PROFILE-FROM PROFILE-TO
// turns Study Buddy on for both and sends, from PROFILE-FROM's client, a
// pending buddy request with one answer to PROFILE-TO's user.
#include <QDateTime>
#include <QTextStream>

#include "buddy/BuddyRecords.h"
#include "common/Diagnostics.h"
#include "platform/AppPaths.h"
#include "platform/DeploymentSettings.h"
#include "platform/auth/AuthService.h"
#include "platform/auth/EmbeddedAuthService.h"
#include "platform/backend/EmbeddedServices.h"
#include "platform/cloud/EmbeddedDocumentStore.h"
#include "support/CloudFixture.h"

namespace orv::test {
namespace {

// Prepares two app profiles on one shared store as study buddies, either paired already or with a
// request waiting. Both commands open one client per profile with buddyTrialClient(), and each
// user's own document is written through that user's own client. Results go to stdout only after
// the writes are done, errors to stderr; the exit code is 2 for a wrong argument count and 1 for
// an exception.
struct BuddyTrialClient {
  AppPaths paths;
  // The services are started on *store. The pointer keeps the store's address the same when the
  // struct is moved, and being declared before services it is destroyed after them.
  std::unique_ptr<cloud::EmbeddedDocumentStore> store;
  std::unique_ptr<backend::EmbeddedServices> services;
  QString uid;
};

// Opens the store on the profile's paths and takes the user from the session the profile already
// holds. It does not sign anyone in, so the profile must have been signed in before; otherwise, or
// if the store does not open, it throws AppError and the command ends with code 1.
BuddyTrialClient buddyTrialClient(const QString& profile, const QString& storeFile) {
  BuddyTrialClient c;
  c.paths = AppPaths::forProfile(profile, storeFile);
  // The directories come first, since the settings and the store are then opened under these
  // paths.
  c.paths.ensureDirs();
  const DeploymentSettings settings = DeploymentSettings::load(c.paths.configDir).settings;
  c.store = std::make_unique<cloud::EmbeddedDocumentStore>(c.paths.storeFile);
  if (!c.store->isOpen()) throw AppError(QStringLiteral("cannot open the store: ") + c.store->openError());
  c.services = backend::EmbeddedServices::start(c.paths, settings, *c.store);
  const auto user = c.services->auth().currentUser();
  if (!user) throw AppError(profile + QStringLiteral(" is not signed in"));
  c.uid = user->uid;
  return c;
}

ORV_TEST_CHILD(buddyTrialPair) {
  QTextStream err(stderr);
  if (args.size() != 3) {
    err << "usage: STORE PROFILE-A PROFILE-B\n";
    return 2;
  }
  try {
    // The command line has the store first, while buddyTrialClient() takes it last.
    BuddyTrialClient a = buddyTrialClient(args[1], args[0]);
    BuddyTrialClient b = buddyTrialClient(args[2], args[0]);
    // A merge, so the other fields of the user's document, such as the name, stay. The two
    // documents must point at each other; running the command again writes the same values.
    await(a.store->setMerge(QStringLiteral("users/") + a.uid,
                            {{QStringLiteral("studyPartnerId"), b.uid}, {QStringLiteral("studyPartnerEnabled"), true}}));
    await(b.store->setMerge(QStringLiteral("users/") + b.uid,
                            {{QStringLiteral("studyPartnerId"), a.uid}, {QStringLiteral("studyPartnerEnabled"), true}}));
    QTextStream(stdout) << a.uid << " " << b.uid << "\n";
  } catch (const std::exception& e) {
    err << "buddyTrialPair: " << errorText(e) << "\n";
    return 1;
  }
  return 0;
}

ORV_TEST_CHILD(buddyTrialRequest) {
  QTextStream err(stderr);
  if (args.size() != 3) {
    err << "usage: STORE PROFILE-FROM PROFILE-TO\n";
    return 2;
  }
  try {
    BuddyTrialClient from = buddyTrialClient(args[1], args[0]);
    BuddyTrialClient to = buddyTrialClient(args[2], args[0]);
    // Pointers, because the struct holds unique_ptrs and cannot be copied into the list.
    for (BuddyTrialClient* c : {&from, &to})
      await(c->store->setMerge(QStringLiteral("users/") + c->uid, {{QStringLiteral("studyPartnerEnabled"), true}}));
    // The request carries a copy of the sender's name, so the name is read from the sender's
    // document, with "Unknown" as the fallback.
    const cloud::DocumentSnapshot me = await(from.store->getDocument(QStringLiteral("users/") + from.uid));
    const QString name = displayNameOf(me.data, QStringLiteral("Unknown"));
    // add() picks the document id, which is printed below for the calling script. createdAt is the
    // real system time in milliseconds.
    const QString id = await(from.store->add(
        QStringLiteral("studyPartnerRequests"),
        {{QStringLiteral("senderId"), from.uid},
         {QStringLiteral("senderName"), name},
         {QStringLiteral("recipientId"), to.uid},
         {QStringLiteral("answers"),
          cloud::Array{cloud::Map{{QStringLiteral("question"), QStringLiteral("What are you preparing for?")},
                                  {QStringLiteral("answer"), QStringLiteral("NEET 2027")}}}},
         {QStringLiteral("status"), QStringLiteral("pending")},
         {QStringLiteral("createdAt"), QDateTime::currentMSecsSinceEpoch()}}));
    QTextStream(stdout) << id << "\n";
  } catch (const std::exception& e) {
    err << "buddyTrialRequest: " << errorText(e) << "\n";
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace orv::test
