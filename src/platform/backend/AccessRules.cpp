// The rule set and its matching; the rules themselves are in the
// <Subsystem>Rules.cpp files beside this one (see AccessRules.h).
#include "platform/backend/AccessRules.h"

#include <QDateTime>
#include <QTimeZone>
#include <QVarLengthArray>
#include <algorithm>

namespace orv::backend {

namespace {

// A single static map, so that before() and after() can return a reference even when there is no
// document to refer to.
const cloud::Map& emptyMap() {
  static const cloud::Map empty;
  return empty;
}

QString opName(cloud::AccessRequest::Op op) {
  switch (op) {
    case cloud::AccessRequest::Op::Get: return QStringLiteral("read");
    case cloud::AccessRequest::Op::List: return QStringLiteral("list");
    case cloud::AccessRequest::Op::Create: return QStringLiteral("create");
    case cloud::AccessRequest::Op::Update: return QStringLiteral("update");
    case cloud::AccessRequest::Op::Delete: return QStringLiteral("delete");
  }
  return QString();
}

// One bit per operation lets decide() test an entry's whole operation mask with a single "&"; the
// 0 at the end would match no entry, so such a request ends refused.
unsigned opBit(cloud::AccessRequest::Op op) {
  switch (op) {
    case cloud::AccessRequest::Op::Get: return ops::Get;
    case cloud::AccessRequest::Op::List: return ops::List;
    case cloud::AccessRequest::Op::Create: return ops::Create;
    case cloud::AccessRequest::Op::Update: return ops::Update;
    case cloud::AccessRequest::Op::Delete: return ops::Delete;
  }
  return 0;
}

bool isParam(const QString& segment) { return segment.startsWith(QLatin1Char('{')) && segment.endsWith(QLatin1Char('}')); }

using PathSegments = QVarLengthArray<QStringView, 8>;

// Matches segments against a pattern, collecting the "{name}" ids (fixed
// segments first, so that a pattern that does not match copies nothing).
bool matchPattern(const QStringList& pattern, const QStringList& paramNames, const PathSegments& segments,
                  std::vector<std::pair<QString, QStringView>>& params) {
  // Indexes segments by the pattern's positions, so both must have the same length; decide() keeps
  // to this by taking candidates from the table of the path's own segment count.
  for (qsizetype i = 0; i < pattern.size(); ++i)
    if (paramNames[i].isNull() && pattern[i] != segments[i]) return false;
  // decide() reuses one vector for all entries, so ids left by an earlier pattern have to go
  // before this one's are added.
  params.clear();
  for (qsizetype i = 0; i < pattern.size(); ++i)
    if (!paramNames[i].isNull()) params.emplace_back(paramNames[i], segments[i]);
  return true;
}

QString refusedText(const QString& why) { return QStringLiteral("Missing or insufficient permissions: ") + why; }

}  // namespace

// ---- RuleRequest ----

QString RuleRequest::param(const QString& name) const {
  for (const auto& [key, value] : params_)
    if (key == name) return value.toString();
  return QString();
}

const cloud::Map& RuleRequest::before() const {
  const cloud::Map* stored = request_.storedBefore();
  return stored ? *stored : emptyMap();
}
const cloud::Map& RuleRequest::after() const { return request_.after ? *request_.after : emptyMap(); }

// Two passes: the first finds added and altered fields, the second removed ones. With {a:1, b:2}
// before and {a:1, c:3} after, the result is c and b. A delete has an empty after(), so it counts
// every stored field as changed.
QSet<QString> RuleRequest::changedFields() const {
  const cloud::Map& b = before();
  const cloud::Map& a = after();
  QSet<QString> out;
  for (const auto& [key, value] : a)
    if (!b.contains(key) || !(b.value(key) == value)) out.insert(key);
  for (const auto& [key, value] : b)
    if (!a.contains(key)) out.insert(key);
  return out;
}

bool RuleRequest::changesOnly(const QStringList& fields) const {
  // A write that changes nothing passes whatever the list holds, even an empty one.
  for (const QString& f : changedFields())
    if (!fields.contains(f)) return false;
  return true;
}

std::optional<cloud::Map> RuleRequest::get(const QString& path) const {
  // A request without a lookup and a malformed path both read as "no such document", so a rule has
  // to handle nullopt.
  if (!request_.lookup || !cloud::isValidDocumentPath(path)) return std::nullopt;
  return request_.lookup(path);
}

std::optional<cloud::Map> RuleRequest::getStored(const QString& path) const {
  if (!request_.lookupStored || !cloud::isValidDocumentPath(path)) return std::nullopt;
  return request_.lookupStored(path);
}

qint64 RuleRequest::count(const QString& collection) const {
  if (request_.countAfter) return request_.countAfter(collection);
  return countStored(collection);
}

qint64 RuleRequest::countStored(const QString& collection) const {
  return request_.countStored ? request_.countStored(collection) : 0;
}

// ---- conditions ----

namespace when {
bool anyone(const RuleRequest&) { return true; }
bool signedIn(const RuleRequest& r) { return r.signedIn(); }
bool admin(const RuleRequest& r) { return r.isAdmin(); }
Condition owner(const QString& param) {
  // The signed-in check matters: param() gives "" for a name the pattern lacks, which would equal
  // the "" uid of a signed-out caller.
  return [param](const RuleRequest& r) { return r.signedIn() && r.param(param) == r.uid(); };
}
Condition fieldIsCaller(const QString& field) {
  return [field](const RuleRequest& r) {
    // For an existing document the stored field decides, so an update cannot pass by writing the
    // caller's uid into it.
    const cloud::Map& data = r.exists() ? r.before() : r.after();
    return r.signedIn() && data.value(field).toString() == r.uid();
  };
}
}  // namespace when

// ---- RuleSet ----

void RuleSet::add(const QString& pattern, Entry entry) {
  // "rooms/{code}" becomes the segments "rooms" and "{code}" with the parameter names null and
  // "code".
  entry.segments = pattern.split(QLatin1Char('/'));
  for (const QString& p : std::as_const(entry.segments)) entry.paramNames << (isParam(p) ? p.mid(1, p.size() - 2) : QString());
  const auto size = size_t(entry.segments.size());
  // The three tables are indexed by segment count and must grow together, since decide() checks
  // the size of bySize_ alone before reading the others.
  if (bySize_.size() <= size) {
    bySize_.resize(size + 1);
    byFirst_.resize(size + 1);
    paramFirst_.resize(size + 1);
  }
  // The index, the kind and the text of the first segment are taken here because the entry is
  // moved away below.
  const size_t at = bySize_[size].size();
  const bool fixedFirst = entry.paramNames.front().isNull();
  const QString first = entry.segments.front();
  bySize_[size].push_back(std::move(entry));
  std::vector<FirstSegment>& lists = byFirst_[size];
  if (!fixedFirst) {
    paramFirst_[size].push_back(at);
    // A pattern starting with "{name}" can match any first segment, so it joins every list that
    // exists already; lists created later copy it from paramFirst_.
    for (FirstSegment& l : lists) l.entries.push_back(at);
    return;
  }
  auto it = std::find_if(lists.begin(), lists.end(), [&](const FirstSegment& l) { return l.segment == first; });
  // Starting from paramFirst_ keeps indices in the order of adding: "{a}/x" (0), "rooms/{code}"
  // (1), then "{b}/y" (2) leave 0, 1, 2 for "rooms".
  if (it == lists.end()) it = lists.insert(lists.end(), FirstSegment{first, paramFirst_[size]});
  it->entries.push_back(at);
}

void RuleSet::allow(const QString& pattern, unsigned operations, Condition condition, QStringList visibleFields) {
  Entry e;
  e.operations = operations;
  e.condition = std::move(condition);
  e.visibleFields = std::move(visibleFields);
  add(pattern, std::move(e));
}

void RuleSet::require(const QString& pattern, unsigned operations, Requirement requirement) {
  Entry e;
  e.operations = operations;
  e.requirement = std::move(requirement);
  add(pattern, std::move(e));
}

// Walks all candidate entries even after one has allowed the request, because a later requirement
// may still refuse it. The first refusal ends the walk with its text.
cloud::AccessDecision RuleSet::decide(const cloud::AccessRequest& request) const {
  PathSegments segments;
  const QStringView path(request.path);
  // Splits into views without copying: "rooms/AB12" gives "rooms" (start 0, slash 5) and "AB12"
  // (start 6, no slash). Even an empty path yields one segment, so front() below is valid.
  for (qsizetype start = 0;;) {
    const qsizetype slash = path.indexOf(QLatin1Char('/'), start);
    segments.append(path.sliced(start, (slash < 0 ? path.size() : slash) - start));
    if (slash < 0) break;
    start = slash + 1;
  }
  const auto size = size_t(segments.size());
  const unsigned bit = opBit(request.op);
  bool allowed = false, wholeDocument = false;
  QStringList fields;
  std::vector<std::pair<QString, QStringView>> params;
  if (size < bySize_.size()) {
    const std::vector<FirstSegment>& lists = byFirst_[size];
    const auto list = std::find_if(lists.begin(), lists.end(), [&](const FirstSegment& l) { return l.segment == segments.front(); });
    // A first segment that no fixed pattern names can match only the entries starting with
    // "{name}".
    for (const size_t at : list != lists.end() ? list->entries : paramFirst_[size]) {
      const Entry& e = bySize_[size][at];
      if (!(e.operations & bit) || !matchPattern(e.segments, e.paramNames, segments, params)) continue;
      const RuleRequest r(request, params);
      if (e.requirement) {
        if (Refusal why = e.requirement(r)) return cloud::AccessDecision::deny(refusedText(*why));
        continue;
      }
      // Once the whole document is visible, another allow() can add nothing, so its condition is
      // not run.
      if (wholeDocument || !e.condition(r)) continue;
      allowed = true;
      if (e.visibleFields.isEmpty()) {
        wholeDocument = true;
      } else {
        for (const QString& f : e.visibleFields)
          if (!fields.contains(f)) fields << f;
      }
    }
  }
  if (!allowed)
    return cloud::AccessDecision::deny(refusedText(QStringLiteral("no rule allows this %1 of %2").arg(opName(request.op), request.path)));
  // A field list narrows reads only; writes and whole-document reads return an empty one.
  return cloud::AccessDecision::allow(wholeDocument || !request.isRead() ? QStringList() : fields);
}

// ---- AccessRules ----

AccessRules::AccessRules() {
  // One line per subsystem's rules file.
  addUserRules(rules_);
  addProgressionRules(rules_);
  addRoomRules(rules_);
  addBuddyRules(rules_);
  addAdminRules(rules_);
  addRecallRules(rules_);
}

cloud::AccessDecision AccessRules::decide(const cloud::AccessRequest& request) const {
  // Server callers skip the require() checks as well as the allow() ones.
  if (request.caller.server) return cloud::AccessDecision::allow();
  return rules_.decide(request);
}

std::shared_ptr<const AccessRules> AccessRules::shared() {
  static const std::shared_ptr<const AccessRules> rules = std::make_shared<AccessRules>();
  return rules;
}

qint64 periodSecondsSoFar(const QDate& first, qint64 lengthSeconds, qint64 nowMs) {
  constexpr qint64 kFurthestAheadSeconds = 14 * 3600;
  // For a one-day period (86400 s), midnight UTC of first gives 50400, and 10:00 UTC that day
  // reaches the cap of 86400.
  const qint64 start = QDateTime(first, QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch() - kFurthestAheadSeconds;
  return std::min(lengthSeconds, nowMs / 1000 - start);
}

bool hasAdminClaim(const QVariantMap& claims) {
  // A missing claim gives an invalid variant, which fails the type check; toBool() alone would
  // also accept a number such as 1.
  const QVariant v = claims.value(QStringLiteral("admin"));
  return v.typeId() == QMetaType::Bool && v.toBool();
}

}  // namespace orv::backend
