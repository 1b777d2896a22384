#pragma once
// The card face format: a rich-text delta document stored as JSON text, a list
// of operations {"insert": text or embed, "attributes": {...}}. Embeds are
// objects with one key: {"image": reference} and {"occlusion": "<JSON text of
// an OcclusionCardData>"}. Attributes belong to the editor and are kept as
// written: faces are stored as the text they arrived in, and documents are
// ordered JSON, so key order, integers and nulls survive every round trip.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "flashcards/FlashCard.h"

namespace orv::flashcards {

// The document of a stored face. A text that is not JSON, or JSON that is not a
// list, is plain text: one insert holding the whole text. Never fails.
Map parseCardContent(const QString& stored);
// Compact JSON text of a document (UTF-8 as is, key order kept).
QString contentText(const Map& document);
// A face holding only the given plain text.
QString plainTextContent(const QString& text);
// The text runs of a document joined (embeds left out).
QString contentPlainText(const QString& stored);

// One hidden box, fractions of the picture's width (x, w) and height (y, h).
struct OcclusionRegion {
  double x = 0, y = 0, w = 0, h = 0;
  // The box between two corner points, every value clamped to 0..1.
  static OcclusionRegion fromCorners(double x1, double y1, double x2, double y2);
  static OcclusionRegion fromMap(const Map& map);
  Map toMap() const;
  friend bool operator==(const OcclusionRegion&, const OcclusionRegion&) = default;
};

struct OcclusionCardData {
  QString image;        // image reference
  double aspect = 1.0;  // width / height
  int target = 0;       // index into regions, -1: all asked together
  bool reveal = false;  // false on the front face, true on the back
  std::vector<OcclusionRegion> regions;

  // Throws AppError when the payload is not an object or "image" is missing.
  static OcclusionCardData fromMap(const Map& map);
  static std::optional<OcclusionCardData> fromJsonText(const QString& text);
  Map toMap() const;
  QString toJsonText() const;
  friend bool operator==(const OcclusionCardData&, const OcclusionCardData&) = default;
};

// One occlusion face: the embed holding the payload as JSON text, then a newline.
QString buildOcclusionDelta(const OcclusionCardData& data);
// The two faces of an occlusion card: the embed, then a newline; the front's
// payload with reveal false, the back's with reveal true.
std::pair<QString, QString> occlusionFaces(OcclusionCardData data);
// The payload of a face whose first operation is an occlusion embed.
std::optional<OcclusionCardData> occlusionOf(const QString& stored);

// Every image reference in a face: image embeds and occlusion payload pictures,
// in document order.
QStringList contentImageReferences(const QString& stored);
// The face with every image reference passed through map; map returning none
// drops an image embed (an occlusion payload keeps its boxes, with no picture).
// The stored text is returned unchanged when nothing changed.
QString mapContentImageReferences(const QString& stored,
                                  const std::function<std::optional<QString>(const QString&)>& map);

}  // namespace orv::flashcards
