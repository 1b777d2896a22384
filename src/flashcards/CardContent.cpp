/*
 * Converts card faces between their stored text and JSON operation lists, and finds or rewrites
 * the pictures they mention. Reading goes through parseCardContent, which turns a text that is no
 * list into a one-insert list; writing goes through contentText. An occlusion payload is JSON text
 * held as a string inside the outer JSON, so it is parsed and dumped separately from the face
 * around it. mapContentImageReferences parses the text itself, because it has to hand back the
 * original string when no reference changes.
 */
#include "flashcards/CardContent.h"

#include <algorithm>

#include "common/Errors.h"

namespace orv::flashcards {

namespace {

std::string utf8(const QString& s) { return s.toStdString(); }
QString fromUtf8(const std::string& s) { return QString::fromStdString(s); }

double clampUnit(double v) { return std::clamp(v, 0.0, 1.0); }

// Integers are converted too, but a number held as a string, such as "0.5", counts as missing and
// gives the fallback.
double numberOr(const Map& map, const char* key, double fallback) {
  const auto it = map.find(key);
  return it != map.end() && it->is_number() ? it->get<double>() : fallback;
}

// The embed object of an operation, or null.
const Map* embedOf(const Map& op) {
  if (!op.is_object()) return nullptr;
  const auto it = op.find("insert");
  // The pointer refers into op, so it holds only while op is alive and unmodified.
  return it != op.end() && it->is_object() ? &*it : nullptr;
}

}  // namespace

Map parseCardContent(const QString& stored) {
  // With exceptions off, bad JSON gives a discarded value, which is no array and so falls through
  // to the plain text case. A face reading 123 is valid JSON but takes the same path.
  Map parsed = Map::parse(utf8(stored), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_array()) return parsed;
  Map doc = Map::array();
  doc.push_back(Map{{"insert", utf8(stored)}});
  return doc;
}

QString contentText(const Map& document) {
  // Indent -1 writes everything on one line. The replace handler puts U+FFFD in place of invalid
  // UTF-8, where the default handler would throw.
  return fromUtf8(document.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace));
}

QString plainTextContent(const QString& text) {
  Map doc = Map::array();
  // The line break is added only when missing: "a" and "a\n" both give "a\n", and an empty text
  // gives "\n".
  doc.push_back(Map{{"insert", utf8(text.endsWith(QLatin1Char('\n')) ? text : text + QLatin1Char('\n'))}});
  return contentText(doc);
}

QString contentPlainText(const QString& stored) {
  QString out;
  for (const Map& op : parseCardContent(stored)) {
    if (!op.is_object()) continue;
    const auto it = op.find("insert");
    // Embeds leave no gap or placeholder: "a", a picture and "b" read as "ab".
    if (it != op.end() && it->is_string()) out += fromUtf8(it->get<std::string>());
  }
  return out;
}

// ---- occlusion ----------------------------------------------------------------

OcclusionRegion OcclusionRegion::fromCorners(double x1, double y1, double x2, double y2) {
  // Sorting before subtracting lets the corners come in any order. Corners (0.8, 0.2) and (0.3,
  // 1.4) give left 0.3, right 0.8, top 0.2 and bottom clamped to 1, so w is 0.5 and h is 0.8.
  const double left = clampUnit(std::min(x1, x2)), right = clampUnit(std::max(x1, x2));
  const double top = clampUnit(std::min(y1, y2)), bottom = clampUnit(std::max(y1, y2));
  return {left, top, right - left, bottom - top};
}

OcclusionRegion OcclusionRegion::fromMap(const Map& map) {
  if (!map.is_object()) return {};
  // Stored numbers are taken as they are; clamping happens only in fromCorners.
  return {numberOr(map, "x", 0), numberOr(map, "y", 0), numberOr(map, "w", 0), numberOr(map, "h", 0)};
}

Map OcclusionRegion::toMap() const {
  Map m = Map::object();
  m["x"] = x;
  m["y"] = y;
  m["w"] = w;
  m["h"] = h;
  return m;
}

OcclusionCardData OcclusionCardData::fromMap(const Map& map) {
  // Text that failed to parse in fromJsonText also ends here, since a discarded value is not an
  // object.
  if (!map.is_object()) throw AppError(QStringLiteral("occlusion payload is not an object"), QStringLiteral("invalid-argument"));
  const auto image = map.find("image");
  if (image == map.end() || !image->is_string())
    throw AppError(QStringLiteral("occlusion payload has no image"), QStringLiteral("invalid-argument"));
  OcclusionCardData d;
  d.image = fromUtf8(image->get<std::string>());
  // Only the image is required. The other fields fall back to defaults when missing or of the
  // wrong type, so a payload with just an image is accepted.
  d.aspect = numberOr(map, "aspect", 1.0);
  d.target = int(numberOr(map, "target", 0));
  const auto reveal = map.find("reveal");
  d.reveal = reveal != map.end() && reveal->is_boolean() && reveal->get<bool>();
  const auto regions = map.find("regions");
  // An entry that is not an object still adds an empty region, so the later regions keep the
  // positions that target refers to.
  if (regions != map.end() && regions->is_array())
    for (const Map& r : *regions) d.regions.push_back(OcclusionRegion::fromMap(r));
  return d;
}

std::optional<OcclusionCardData> OcclusionCardData::fromJsonText(const QString& text) {
  const Map parsed = Map::parse(utf8(text), nullptr, false);
  try {
    return fromMap(parsed);
  } catch (const AppError&) {
    return std::nullopt;
  }
}

Map OcclusionCardData::toMap() const {
  Map m = Map::object();
  m["image"] = utf8(image);
  m["aspect"] = aspect;
  m["target"] = target;
  m["reveal"] = reveal;
  Map list = Map::array();
  for (const OcclusionRegion& r : regions) list.push_back(r.toMap());
  m["regions"] = std::move(list);
  return m;
}

QString OcclusionCardData::toJsonText() const { return contentText(toMap()); }

QString buildOcclusionDelta(const OcclusionCardData& data) {
  Map doc = Map::array();
  // The payload goes in as a string, not as a nested object, so its quotes are escaped once more
  // when the face is dumped. occlusionOf undoes the two layers in reverse order.
  doc.push_back(Map{{"insert", Map{{"occlusion", utf8(data.toJsonText())}}}});
  doc.push_back(Map{{"insert", "\n"}});
  return contentText(doc);
}

// The data is taken by value, so switching reveal leaves the caller's copy alone.
std::pair<QString, QString> occlusionFaces(OcclusionCardData data) {
  data.reveal = false;
  const QString front = buildOcclusionDelta(data);
  data.reveal = true;
  return {front, buildOcclusionDelta(data)};
}

std::optional<OcclusionCardData> occlusionOf(const QString& stored) {
  const Map doc = parseCardContent(stored);
  // An empty list is a valid face, and front() must not be called on it.
  if (doc.empty()) return std::nullopt;
  // Only the first operation counts: a text run before the embed makes this return none.
  const Map* embed = embedOf(doc.front());
  if (!embed) return std::nullopt;
  const auto it = embed->find("occlusion");
  if (it == embed->end() || !it->is_string()) return std::nullopt;
  return OcclusionCardData::fromJsonText(fromUtf8(it->get<std::string>()));
}

// ---- image references -----------------------------------------------------------

QStringList contentImageReferences(const QString& stored) {
  QStringList refs;
  for (const Map& op : parseCardContent(stored)) {
    const Map* embed = embedOf(op);
    if (!embed) continue;
    // An embed with both keys counts as an image; its occlusion payload is then not looked at.
    if (const auto img = embed->find("image"); img != embed->end() && img->is_string()) {
      refs.append(fromUtf8(img->get<std::string>()));
    } else if (const auto occ = embed->find("occlusion"); occ != embed->end() && occ->is_string()) {
      const Map payload = Map::parse(occ->get<std::string>(), nullptr, false);
      if (payload.is_object())
        if (const auto pic = payload.find("image"); pic != payload.end() && pic->is_string())
          refs.append(fromUtf8(pic->get<std::string>()));
    }
  }
  return refs;
}

QString mapContentImageReferences(const QString& stored,
                                  const std::function<std::optional<QString>(const QString&)>& map) {
  Map doc = Map::parse(utf8(stored), nullptr, false);
  if (!doc.is_array()) return stored;  // plain text holds no embeds
  bool changed = false;
  Map out = Map::array();
  for (Map& op : doc) {
    // contains has to come before the subscript, because operator[] on a non-const object would
    // add a missing key with a null value.
    Map* embed = op.is_object() && op.contains("insert") && op["insert"].is_object() ? &op["insert"] : nullptr;
    if (embed) {
      if (auto img = embed->find("image"); img != embed->end() && img->is_string()) {
        const QString before = fromUtf8(img->get<std::string>());
        const std::optional<QString> after = map(before);
        if (!after) {
          changed = true;
          // Skipping the push_back below is what drops the operation from the result.
          continue;  // the embed goes
        }
        if (*after != before) {
          *img = utf8(*after);
          changed = true;
        }
      } else if (auto occ = embed->find("occlusion"); occ != embed->end() && occ->is_string()) {
        Map payload = Map::parse(occ->get<std::string>(), nullptr, false);
        if (payload.is_object()) {
          if (auto pic = payload.find("image"); pic != payload.end() && pic->is_string()) {
            const QString before = fromUtf8(pic->get<std::string>());
            // None becomes an empty reference, so the embed and its boxes stay. If the picture was
            // already empty, this counts as no change.
            const QString after = map(before).value_or(QString());
            if (after != before) {
              *pic = utf8(after);
              *occ = utf8(contentText(payload));
              changed = true;
            }
          }
        }
      }
    }
    // Operations are moved out of doc, which is not read again after the loop.
    out.push_back(std::move(op));
  }
  // Dumping an unchanged document could still alter its spacing or escapes, so the stored text
  // itself is returned.
  return changed ? contentText(out) : stored;
}

}  // namespace orv::flashcards
