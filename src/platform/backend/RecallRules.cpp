// Rules of the flash cards' shared decks. How to add a collection: AccessRules.h.
//
//   shared_decks/{id}  read (or found missing) by the members of the chat it was shared into (the
//                      two users of the buddy pair, or the members of the
//                      room); created once by such a member with the fields
//                      of a share; never changed or deleted by a client
#include "platform/backend/AccessRules.h"

namespace orv::backend {

namespace {

const QStringList kSharedDeckFields = {QStringLiteral("name"), QStringLiteral("targetChat"), QStringLiteral("cardsPerSession"),
                                       QStringLiteral("expiresAt"), QStringLiteral("cards")};

// Whether the caller belongs to the chat a shared deck names: the pair id is
// the caller's uid and its buddy's (paired on both sides), sorted and joined
// by "_"; a room member
// has a participant document in the room.
bool isMemberOfTargetChat(const RuleRequest& r, const cloud::Map& deck) {
  if (!r.signedIn()) return false;
  const cloud::Map& target = deck.value(QStringLiteral("targetChat")).map();
  const QString type = target.value(QStringLiteral("type")).toString();
  const QString id = target.value(QStringLiteral("id")).toString();
  if (id.isEmpty() || !cloud::isValidDocumentId(id)) return false;
  if (type == QLatin1String("room"))
    return r.get(QStringLiteral("rooms/%1/participants/%2").arg(id, r.uid())).has_value();
  if (type == QLatin1String("partner")) {
    const std::optional<cloud::Map> me = r.get(QStringLiteral("users/") + r.uid());
    const QString buddy = me ? me->value(QStringLiteral("studyPartnerId")).toString() : QString();
    if (buddy.isEmpty() || buddy == r.uid() || !cloud::isValidDocumentId(buddy)) return false;
    // Paired on both sides, as pairing writes it.
    const std::optional<cloud::Map> other = r.get(QStringLiteral("users/") + buddy);
    if (!other || other->value(QStringLiteral("studyPartnerId")).toString() != r.uid()) return false;
    const QString pair = r.uid() < buddy ? r.uid() + QLatin1Char('_') + buddy : buddy + QLatin1Char('_') + r.uid();
    return id == pair;
  }
  return false;
}

// A missing document may be asked for (the import then says it is gone).
bool readsSharedDeck(const RuleRequest& r) {
  return r.signedIn() && (!r.exists() || isMemberOfTargetChat(r, r.before()));
}

bool sharesDeck(const RuleRequest& r) { return !r.exists() && isMemberOfTargetChat(r, r.after()); }

Refusal sharedDeckShape(const RuleRequest& r) {
  const cloud::Map& d = r.after();
  for (const QString& key : d.keys())
    if (!kSharedDeckFields.contains(key)) return QStringLiteral("a shared deck has no field %1").arg(key);
  if (!d.value(QStringLiteral("name")).isString()) return QStringLiteral("a shared deck's name is text");
  if (!d.value(QStringLiteral("cards")).isArray()) return QStringLiteral("a shared deck's cards are a list");
  if (!d.value(QStringLiteral("expiresAt")).isTimestamp()) return QStringLiteral("a shared deck's expiresAt is a timestamp");
  for (const cloud::Value& card : d.value(QStringLiteral("cards")).array())
    if (!card.isMap()) return QStringLiteral("a shared deck's cards are maps");
  return std::nullopt;
}

}  // namespace

void addRecallRules(RuleSet& rules) {
  const QString shared = QStringLiteral("shared_decks/{id}");
  rules.allow(shared, ops::Get, readsSharedDeck);
  rules.allow(shared, ops::Create, sharesDeck);
  rules.require(shared, ops::Create, sharedDeckShape);
}

}  // namespace orv::backend
