#pragma once
// The back end's access rules for the cloud store. Everything is refused,
// reads included, unless a rule allows it; every store installs them when it
// opens, and only the back end's own functions (server callers) pass by them.
//
// How to add a collection: in the rules file of your subsystem
// (src/platform/backend/<Subsystem>Rules.cpp; a new subsystem adds a file and
// one line to the list in AccessRules.cpp), say who may do what, per path:
//
//   rules.allow("rooms/{code}", ops::Read, when::signedIn);
//   rules.allow("rooms/{code}", ops::Create, [](const RuleRequest& r) { return r.after().value("adminId") == r.uid(); });
//   rules.require("rooms/{code}", ops::Create | ops::Update, [](const RuleRequest& r) -> Refusal {
//     if (r.after().value("name").toString().size() > 40) return QStringLiteral("a room name has at most 40 characters");
//     return std::nullopt;
//   });
//
// A request is allowed when any allow() of its path and operation allows it
// and no require() of it refuses. A read allow() may name the fields that it
// shows (others see a user's public profile, not the whole document): the
// caller then sees the union of the fields of every allow() that passes.
// Patterns are document paths whose "{name}" segments match any one id
// (r.param("name") gives it). Add a test per rule in
// tests/platform/backend/: the owner allowed, a second signed-in user and a
// signed-out client refused with "permission-denied".
#include <QDate>
#include <QSet>
#include <QStringList>
#include <functional>
#include <vector>

#include "platform/cloud/AccessPolicy.h"

namespace orv::backend {

namespace ops {
constexpr unsigned Get = 1, List = 2, Create = 4, Update = 8, Delete = 16;
constexpr unsigned Read = Get | List, Write = Create | Update | Delete, All = Read | Write;
}  // namespace ops

// One request as a rule sees it.
class RuleRequest {
 public:
  // params: the "{name}" segments of the pattern and the ids they matched (views into request.path).
  RuleRequest(const cloud::AccessRequest& request, const std::vector<std::pair<QString, QStringView>>& params)
      : request_(request), params_(params) {}

  cloud::AccessRequest::Op op() const { return request_.op; }
  const QString& path() const { return request_.path; }
  // The id a "{name}" segment of the pattern matched ("" when the pattern has none).
  QString param(const QString& name) const;
  const QString& uid() const { return request_.caller.uid; }  // "" when signed out
  bool signedIn() const { return request_.caller.signedIn(); }
  bool isAdmin() const { return signedIn() && request_.caller.isAdmin(); }
  bool isAnonymous() const { return request_.caller.anonymous; }
  bool emailVerified() const { return signedIn() && request_.caller.emailVerified; }
  bool exists() const { return request_.existed(); }
  const cloud::Map& before() const;  // empty when the document does not exist
  const cloud::Map& after() const;   // empty for deletes and reads
  // Top-level fields whose value the write changes (added, changed or removed).
  QSet<QString> changedFields() const;
  bool changesOnly(const QStringList& fields) const;
  // Another document (as it will be once the writes being checked are applied).
  std::optional<cloud::Map> get(const QString& path) const;
  // The same document as stored before the writes being checked.
  std::optional<cloud::Map> getStored(const QString& path) const;
  // The number of documents of a collection, as the writes leave it and as stored before them.
  qint64 count(const QString& collection) const;
  qint64 countStored(const QString& collection) const;
  // The back end's time of the request (epoch ms), never the client's.
  qint64 nowMs() const { return request_.nowMs; }

 private:
  const cloud::AccessRequest& request_;
  const std::vector<std::pair<QString, QStringView>>& params_;
};

using Condition = std::function<bool(const RuleRequest&)>;
using Refusal = std::optional<QString>;  // nullopt: passes; a text says why it is refused
using Requirement = std::function<Refusal(const RuleRequest&)>;

// Conditions many rules share.
namespace when {
bool anyone(const RuleRequest&);
bool signedIn(const RuleRequest&);
bool admin(const RuleRequest&);
// The caller's uid is the id matched by "{param}".
Condition owner(const QString& param = QStringLiteral("uid"));
// The document's (before a write: stored; for a create: new) field holds the caller's uid.
Condition fieldIsCaller(const QString& field);
}  // namespace when

class RuleSet {
 public:
  void allow(const QString& pattern, unsigned operations, Condition condition, QStringList visibleFields = {});
  void require(const QString& pattern, unsigned operations, Requirement requirement);
  cloud::AccessDecision decide(const cloud::AccessRequest& request) const;

 private:
  struct Entry {
    QStringList segments;
    QStringList paramNames;  // per segment: the name of a "{name}" segment, a null text for a fixed one
    unsigned operations = 0;
    Condition condition;        // allow()
    Requirement requirement;    // require()
    QStringList visibleFields;  // allow() of reads; empty: every field
  };
  void add(const QString& pattern, Entry entry);
  // Entries by the number of path segments they match.
  std::vector<std::vector<Entry>> bySize_;
  // Per number of segments, the entries a path whose first segment is the
  // key may match (indices into bySize_, in the order they were added): the
  // entries with that fixed first segment and those starting with "{name}".
  struct FirstSegment {
    QString segment;
    std::vector<size_t> entries;
  };
  std::vector<std::vector<FirstSegment>> byFirst_;
  std::vector<std::vector<size_t>> paramFirst_;  // entries starting with "{name}"
};

// Each subsystem's rules (one file each under src/platform/backend/).
void addUserRules(RuleSet& rules);         // users/{uid} and its sub-collections, usernames
void addProgressionRules(RuleSet& rules);  // leaderboards, mascot packs
void addRoomRules(RuleSet& rules);         // rooms, room reports
void addBuddyRules(RuleSet& rules);        // buddy requests, chats, nudges, pairing
void addAdminRules(RuleSet& rules);        // config/app, announcements, support tickets
void addRecallRules(RuleSet& rules);       // shared decks

class AccessRules final : public cloud::AccessPolicy {
 public:
  AccessRules();  // every subsystem's rules
  cloud::AccessDecision decide(const cloud::AccessRequest& request) const override;

  // The rules every store installs (one shared instance).
  static std::shared_ptr<const AccessRules> shared();

 private:
  RuleSet rules_;
};

// The most seconds a client can have counted in a period of lengthSeconds
// that starts at the local midnight of first, now: the seconds since that
// midnight in the time zone furthest ahead (UTC+14), at most the period's
// length; 0 or less before the period begins anywhere.
qint64 periodSecondsSoFar(const QDate& first, qint64 lengthSeconds, qint64 nowMs);

// True only for a claim "admin" holding the boolean true (a text "true" is no admin).
bool hasAdminClaim(const QVariantMap& claims);

}  // namespace orv::backend
