/*
 * Converts cards, decks and folders to and from their maps, and a card to and from the scheduler's
 * view. Reading goes through small helpers that treat a missing key and a null alike, so each
 * fromMap picks its own defaults; a text or number field of the wrong type throws AppError.
 * Writing emits the same keys every time, with null for an empty optional. The methods that change
 * a card return a copy and leave the original untouched.
 */
#include "flashcards/FlashCard.h"

#include <cmath>

#include "common/Clock.h"
#include "common/DayKeys.h"
#include "common/Errors.h"
#include "studylog/StudyRecords.h"

namespace orv::flashcards {

namespace {

[[noreturn]] void flashcardTypeError(const char* key, const char* want) {
  throw AppError(QStringLiteral("type error: \"%1\" is not %2").arg(QLatin1String(key), QLatin1String(want)),
                 QStringLiteral("invalid-argument"));
}

// The result points into map, so use it only while map lives and is unchanged.
const Map* flashcardField(const Map& map, const char* key) {
  if (!map.is_object()) throw AppError(QStringLiteral("type error: a record is not a map"), QStringLiteral("invalid-argument"));
  const auto it = map.find(key);
  if (it == map.end() || it->is_null()) return nullptr;
  return &*it;
}

QString readText(const Map& map, const char* key, const QString& fallback = QString()) {
  const Map* v = flashcardField(map, key);
  if (!v) return fallback;
  if (!v->is_string()) flashcardTypeError(key, "a text");
  return QString::fromStdString(v->get<std::string>());
}

std::optional<QString> readOptionalText(const Map& map, const char* key) {
  const Map* v = flashcardField(map, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) flashcardTypeError(key, "a text");
  return QString::fromStdString(v->get<std::string>());
}

// Any value, as text, parsed as a date-time; none when missing or unparsable.
std::optional<QDateTime> readDateTime(const Map& map, const char* key) {
  const Map* v = flashcardField(map, key);
  if (!v) return std::nullopt;
  // A value that is not a text is parsed from its JSON form, the number 20260310 as "20260310", so
  // a wrong type raises no type error here.
  const QString text = v->is_string() ? QString::fromStdString(v->get<std::string>()) : QString::fromStdString(v->dump());
  return tryParseDate(text);
}

std::optional<double> readNumber(const Map& map, const char* key) {
  const Map* v = flashcardField(map, key);
  if (!v) return std::nullopt;
  if (!v->is_number()) flashcardTypeError(key, "a number");
  return v->get<double>();
}

// Fractions are cut towards zero: 2.9 gives 2 and -2.9 gives -2. Integers skip the double, which
// is exact only up to 2^53, and a non-finite number is refused because it has no integer value to
// convert to.
std::optional<qint64> readTruncated(const Map& map, const char* key) {
  const Map* v = flashcardField(map, key);
  if (!v) return std::nullopt;
  if (v->is_number_integer()) return v->get<qint64>();
  if (!v->is_number() || !std::isfinite(v->get<double>())) flashcardTypeError(key, "a number");
  return qint64(std::trunc(v->get<double>()));
}

Map textOrNull(const std::optional<QString>& v) { return v ? Map(v->toStdString()) : Map(nullptr); }
Map isoOrNull(const std::optional<QDateTime>& v) { return v ? Map(isoDateTimeText(*v).toStdString()) : Map(nullptr); }

QDateTime nowLocal() { return Clock::instance().now(); }
QDateTime nowUtc() { return utcFromMs(Clock::instance().nowMs()); }

}  // namespace

bool isUtcDateTime(const QDateTime& dateTime) {
  if (dateTime.timeSpec() == Qt::UTC) return true;
  // A zero offset is not enough: Europe/London has one in winter and is still a local time, so the
  // zone itself is compared.
  return dateTime.timeSpec() == Qt::TimeZone && dateTime.offsetFromUtc() == 0 && dateTime.timeZone() == QTimeZone::utc();
}

QString isoDateTimeText(const QDateTime& dateTime) {
  if (isUtcDateTime(dateTime))
    return isoLocalDateTime(dateTime) + QLatin1Char('Z');
  // A value held in another zone is moved to the clock's zone before its offset is lost: 08:00 at
  // +02:00 becomes 07:00 when the clock's zone is at +01:00. Without this the text would name
  // another moment.
  return isoLocalDateTime(dateTime.toTimeZone(Clock::instance().timeZone()));
}

// ---- FlashCard --------------------------------------------------------------

FlashCard::FlashCard(QString id, QString deckId, QString front, QString back, SchedulerCard s)
    : id_(std::move(id)),
      deckId_(std::move(deckId)),
      front_(std::move(front)),
      back_(std::move(back)),
      due_(std::move(s.due)),
      state_(s.state),
      step_(s.step),
      stability_(s.stability),
      difficulty_(s.difficulty),
      lastReview_(std::move(s.lastReview)) {}

FlashCard FlashCard::createCard(const QString& id, const QString& deckId, const QString& front, const QString& back) {
  // The blank schedule is only a carrier; each of its fields except cardId is set below, and
  // applySchedule puts them on the card.
  FlashCard card(id, deckId, front, back, SchedulerCard{});
  SchedulerCard fresh = card.toSchedulerCard();
  fresh.state = CardState::Learning;
  fresh.step = 0;
  fresh.stability.reset();
  fresh.difficulty.reset();
  fresh.due = nowUtc();
  fresh.lastReview.reset();
  return card.applySchedule(fresh);
}

FlashCard FlashCard::fromMap(const Map& map) {
  FlashCard c;
  c.id_ = readText(map, "id");
  c.deckId_ = readText(map, "deckId");
  c.front_ = readText(map, "frontContent");
  c.back_ = readText(map, "backContent");
  // A missing or unparsable due becomes the moment of reading, so two reads of one map can give
  // unequal cards.
  c.due_ = readDateTime(map, "due").value_or(nowLocal());
  const qint64 state = readTruncated(map, "state").value_or(1);
  // Checked before the cast, which would accept other numbers too. The fraction is already cut, so
  // 3.7 passes as 3 while 0.9 fails as 0; a missing state has become 1.
  if (state < 1 || state > 3)
    throw AppError(QStringLiteral("Invalid state value: %1").arg(state), QStringLiteral("invalid-argument"));
  c.state_ = CardState(state);
  if (const auto step = readTruncated(map, "step")) c.step_ = int(*step);
  c.stability_ = readNumber(map, "stability");
  c.difficulty_ = readNumber(map, "difficulty");
  c.lastReview_ = readDateTime(map, "lastReview");
  return c;
}

Map FlashCard::toMap() const {
  // Map keeps keys in the order they are inserted, so the order of these assignments is the order
  // in the stored text.
  Map m = Map::object();
  m["id"] = id_.toStdString();
  m["deckId"] = deckId_.toStdString();
  m["frontContent"] = front_.toStdString();
  m["backContent"] = back_.toStdString();
  m["due"] = isoDateTimeText(due_).toStdString();
  m["state"] = int(state_);
  m["step"] = step_ ? Map(*step_) : Map(nullptr);
  m["stability"] = stability_ ? Map(*stability_) : Map(nullptr);
  m["difficulty"] = difficulty_ ? Map(*difficulty_) : Map(nullptr);
  m["lastReview"] = isoOrNull(lastReview_);
  return m;
}

FlashCard FlashCard::withContent(const QString& front, const QString& back) const {
  FlashCard c = *this;
  c.front_ = front;
  c.back_ = back;
  return c;
}

FlashCard FlashCard::withDeck(const QString& deckId) const {
  FlashCard c = *this;
  c.deckId_ = deckId;
  return c;
}

// Ignores the scheduler's cardId; the card keeps its own text id.
FlashCard FlashCard::applySchedule(const SchedulerCard& s) const {
  return FlashCard(id_, deckId_, front_, back_, s);
}

SchedulerCard FlashCard::toSchedulerCard() const {
  SchedulerCard s;
  bool numeric = false;
  // The id "42" gives 42. A UUID, an empty id or a number beyond 64 bits falls back to the clock,
  // so such a card can get a different cardId on each call.
  const qint64 asNumber = id_.toLongLong(&numeric, 10);
  s.cardId = numeric ? asNumber : Clock::instance().nowMs();
  s.state = state_;
  s.step = step_;
  s.stability = stability_;
  s.difficulty = difficulty_;
  s.due = due_;
  s.lastReview = lastReview_;
  return s;
}

// ---- Deck and DeckFolder ----------------------------------------------------

Deck Deck::fromMap(const Map& map) {
  Deck d;
  d.id = readText(map, "id");
  // An empty text stays a set value, distinct from none; only a missing key or null means top
  // level.
  d.folderId = readOptionalText(map, "folderId");
  // "Untitled" replaces a missing or null name, not an empty one.
  d.name = readText(map, "name", QStringLiteral("Untitled"));
  d.lastReviewed = readDateTime(map, "lastReviewed").value_or(nowLocal());
  d.cardsPerSession = int(readTruncated(map, "cardsPerSession").value_or(10));
  return d;
}

Map Deck::toMap() const {
  Map m = Map::object();
  m["id"] = id.toStdString();
  m["folderId"] = textOrNull(folderId);
  m["name"] = name.toStdString();
  m["lastReviewed"] = isoDateTimeText(lastReviewed).toStdString();
  m["cardsPerSession"] = cardsPerSession;
  return m;
}

DeckFolder DeckFolder::fromMap(const Map& map) {
  DeckFolder f;
  f.id = readText(map, "id");
  f.parentId = readOptionalText(map, "parentId");
  f.name = readText(map, "name", QStringLiteral("Untitled"));
  // As with a deck's lastReviewed, a missing or unparsable date becomes the moment of reading.
  f.createdAt = readDateTime(map, "createdAt").value_or(nowLocal());
  return f;
}

Map DeckFolder::toMap() const {
  Map m = Map::object();
  m["id"] = id.toStdString();
  // A root folder writes null here, which fromMap reads back as none.
  m["parentId"] = textOrNull(parentId);
  m["name"] = name.toStdString();
  m["createdAt"] = isoDateTimeText(createdAt).toStdString();
  return m;
}

}  // namespace orv::flashcards
