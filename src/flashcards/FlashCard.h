#pragma once
// The flash-card records: cards, decks and folders, and their map forms. The
// same maps are the rows of the local store, the documents of the user's cloud
// collections and the entries of shared decks, so their key order, their nulls
// and the texts of their date-times are part of the format.
//
// Date-times are written as ISO-8601 texts of the value as held: a UTC value
// ends in "Z" ("2026-03-10T08:00:00.000Z"), a local value has no zone suffix.
// Reading accepts any ISO-8601 form (tryParseDate).
#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace orv::flashcards {

using Map = nlohmann::ordered_json;

// Numbers fixed by the scheduler: there is no "new" state.
enum class CardState { Learning = 1, Review = 2, Relearning = 3 };
enum class Rating { Again = 1, Hard = 2, Good = 3, Easy = 4 };

// The scheduler's view of a card.
struct SchedulerCard {
  qint64 cardId = 0;
  CardState state = CardState::Learning;
  std::optional<int> step;
  std::optional<double> stability;
  std::optional<double> difficulty;
  QDateTime due;
  std::optional<QDateTime> lastReview;

  friend bool operator==(const SchedulerCard&, const SchedulerCard&) = default;
};

// The reserved deck that receives cards whose deck is gone.
inline const QString kRecoveredDeckId = QStringLiteral("orvane_recovered_cards");
inline const QString kRecoveredDeckName = QStringLiteral("Recovered Cards");

// A UTC date-time (Qt::UTC: no time-zone object is made, so this is cheap).
inline QDateTime utcFromMs(qint64 epochMs) { return QDateTime::fromMSecsSinceEpoch(epochMs, Qt::UTC); }
// Whether a date-time is held in UTC (as opposed to local time).
bool isUtcDateTime(const QDateTime& dateTime);
// ISO-8601 text of a date-time as held ("Z" for UTC, no suffix for local time).
QString isoDateTimeText(const QDateTime& dateTime);
class FlashCard {
 public:
  FlashCard() = default;
  FlashCard(QString id, QString deckId, QString front, QString back, SchedulerCard schedule);

  // A new card with a fresh schedule: learning, step 0, due now (UTC).
  static FlashCard createCard(const QString& id, const QString& deckId, const QString& front, const QString& back);
  // Throws AppError on a value of a wrong type and on a state other than 1..3
  // ("Invalid state value: " + n).
  static FlashCard fromMap(const Map& map);
  Map toMap() const;

  FlashCard withContent(const QString& front, const QString& back) const;
  FlashCard withDeck(const QString& deckId) const;
  // Same id, deck and faces; the schedule of the scheduler card.
  FlashCard applySchedule(const SchedulerCard& card) const;
  // Numeric id: the id as a decimal integer when it is one, else now in epoch ms.
  SchedulerCard toSchedulerCard() const;

  const QString& id() const { return id_; }
  const QString& deckId() const { return deckId_; }
  const QString& frontContent() const { return front_; }
  const QString& backContent() const { return back_; }
  const QDateTime& due() const { return due_; }
  CardState state() const { return state_; }
  std::optional<int> step() const { return step_; }
  std::optional<double> stability() const { return stability_; }
  std::optional<double> difficulty() const { return difficulty_; }
  const std::optional<QDateTime>& lastReview() const { return lastReview_; }

  friend bool operator==(const FlashCard&, const FlashCard&) = default;

 private:
  QString id_;
  QString deckId_;
  QString front_;
  QString back_;
  QDateTime due_;
  CardState state_ = CardState::Learning;
  std::optional<int> step_;
  std::optional<double> stability_;
  std::optional<double> difficulty_;
  std::optional<QDateTime> lastReview_;
};

struct Deck {
  QString id;
  std::optional<QString> folderId;  // none: top level
  QString name = QStringLiteral("Untitled");
  QDateTime lastReviewed;
  int cardsPerSession = 10;

  static Deck fromMap(const Map& map);
  Map toMap() const;
  friend bool operator==(const Deck&, const Deck&) = default;
};

struct DeckFolder {
  QString id;
  std::optional<QString> parentId;  // none: a root folder
  QString name = QStringLiteral("Untitled");
  QDateTime createdAt;

  static DeckFolder fromMap(const Map& map);
  Map toMap() const;
  friend bool operator==(const DeckFolder&, const DeckFolder&) = default;
};

}  // namespace orv::flashcards
