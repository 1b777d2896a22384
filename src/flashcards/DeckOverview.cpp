/*
 * Works out what a deck overview shows: card counts and bar weights, a preview text or picture for
 * a face, review dates, folder totals and session sizes. The functions keep no state between
 * calls, and those that depend on the time take now as an argument. The two face readers share
 * deckOverviewOps and give a fallback for content that is not a list.
 */
#include "flashcards/DeckOverview.h"

#include <QSet>

namespace orv::flashcards {

std::vector<int> DeckCounts::barWeights() const {
  const int t = total();
  std::vector<int> out;
  // Integer division would hide small groups, so each non-empty one gets one extra: with a total
  // of 300, 1 card gives 0 + 1 and 299 cards give 99 + 1. These are weights and may add up to more
  // than 100.
  for (int n : {fresh, due, learning}) out.push_back(t > 0 && n > 0 ? n * 100 / t + 1 : 0);
  return out;
}

DeckCounts deckCounts(const std::vector<FlashCard>& cards, const QDateTime& now) {
  DeckCounts c;
  for (const FlashCard& card : cards) {
    // The order decides the group. A card never reviewed is fresh whatever its due time, and a
    // learning card already due counts as due. A reviewed card that is due later and not in a
    // learning state is counted nowhere.
    if (!card.lastReview())
      ++c.fresh;
    else if (card.due() < now)
      ++c.due;
    else if (card.state() == CardState::Learning || card.state() == CardState::Relearning)
      ++c.learning;
  }
  return c;
}

// Matches the fresh and due cases of deckCounts; a card due exactly now is not yet due.
bool showsDueChip(const FlashCard& card, const QDateTime& now) { return !card.lastReview() || card.due() < now; }

namespace {

// The operations of a face, or none when it is not a JSON list.
std::optional<Map> deckOverviewOps(const QString& content) {
  Map doc = Map::parse(content.toStdString(), nullptr, /*allow_exceptions=*/false);
  // Unlike parseCardContent, plain text gives none here, so the callers can tell it from a real
  // list.
  if (!doc.is_array()) return std::nullopt;
  return doc;
}

bool deckOverviewHasValue(const Map& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && !it->is_null();
}

}  // namespace

QString cardPreviewText(const QString& content) {
  const std::optional<Map> ops = deckOverviewOps(content);
  if (!ops) return QStringLiteral("Card");
  QString buffer;
  bool picture = false;
  for (const Map& op : *ops) {
    // One malformed operation gives up the whole preview, including text already collected.
    if (!op.is_object()) return QStringLiteral("Card");
    const auto insert = op.find("insert");
    if (insert == op.end()) continue;
    if (insert->is_string())
      buffer += QString::fromStdString(insert->get<std::string>());
    else if (insert->is_object() && (deckOverviewHasValue(*insert, "image") || deckOverviewHasValue(*insert, "occlusion")))
      picture = true;
  }
  const QString trimmed = buffer.trimmed();
  // Text wins over pictures, and a face with only whitespace counts as having no text.
  if (!trimmed.isEmpty()) return trimmed;
  return picture ? QStringLiteral("Image Card") : QStringLiteral("Empty Card");
}

FacePicture firstFacePicture(const QString& content) {
  const std::optional<Map> ops = deckOverviewOps(content);
  if (!ops) return {};
  for (const Map& op : *ops) {
    if (!op.is_object()) return {};
    const auto insert = op.find("insert");
    if (insert == op.end() || !insert->is_object()) continue;
    for (const auto& [key, kind] : {std::pair{"image", FacePicture::Kind::Image}, std::pair{"occlusion", FacePicture::Kind::Occlusion}}) {
      const auto v = insert->find(key);
      if (v == insert->end() || v->is_null()) continue;
      // A value of the wrong type ends the search; later operations are not tried.
      if (!v->is_string()) return {};
      return {kind, QString::fromStdString(v->get<std::string>())};
    }
  }
  return {};
}

QString formatLastReviewed(const QDateTime& time, const QDateTime& now) {
  // Days are spans of 24 hours, not calendar dates: a review at 23:00 seen at 08:00 the next
  // morning is 9 hours old and reads "Today", and 47 hours still read "Yesterday".
  const qint64 days = time.msecsTo(now) / (24LL * 3600 * 1000);  // toward zero
  if (days == 0) return QStringLiteral("Today");
  if (days == 1) return QStringLiteral("Yesterday");
  return QString::number(days) + QStringLiteral("d ago");
}

namespace {
// A folder reached twice (a cycle in damaged or foreign data) counts once.
int deckOverviewFolderSum(const QString& folderId, const std::vector<DeckFolder>& folders, const std::vector<Deck>& decks,
                          const QHash<QString, int>& dueCounts, QSet<QString>& seen) {
  if (seen.contains(folderId)) return 0;
  // The folder is marked before its subfolders are visited, so a cycle from A to B and back to A
  // stops at the second A.
  seen.insert(folderId);
  int sum = 0;
  for (const Deck& d : decks)
    if (d.folderId == folderId) sum += dueCounts.value(d.id, 0);
  for (const DeckFolder& f : folders)
    if (f.parentId == folderId) sum += deckOverviewFolderSum(f.id, folders, decks, dueCounts, seen);
  return sum;
}
}  // namespace

int folderDueTotal(const QString& folderId, const std::vector<DeckFolder>& folders, const std::vector<Deck>& decks,
                   const QHash<QString, int>& dueCounts) {
  // The set starts empty for each total, so a folder counted in one call still counts in the next.
  QSet<QString> seen;
  return deckOverviewFolderSum(folderId, folders, decks, dueCounts, seen);
}

QString reviewButtonText(int total) {
  return QStringLiteral("Review %1 card%2").arg(total).arg(total == 1 ? QString() : QStringLiteral("s"));
}

int parseCardsPerSession(const QString& text) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  // Zero stands for no usable number: " 20 " gives 20, while "", "abc", "-5" and values too large
  // for int give 0.
  return ok && v > 0 ? v : 0;
}

}  // namespace orv::flashcards
