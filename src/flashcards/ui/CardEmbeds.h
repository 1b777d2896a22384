#pragma once
// How the embeds of card content are drawn wherever a face shows (the review
// screens, the card view, the card editor, the deck screen's thumbnails):
// pictures ("image", fitted inside their space) and image-occlusion payloads
// ("occlusion": the picture stretched to its box with the boxes over it).
//
// A builder turns an embed's value into an EmbedBox, which knows its size for
// an available width and paints itself. Local pictures are read at once; web
// pictures go through the app's image loader (download URLs of our storage),
// any other web address shows the placeholder without touching the network.
// When a web picture arrives, cardPictureArrivals() tells the views to lay out
// again.
#include <QColor>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <optional>
#include <vector>

#include "flashcards/CardContent.h"

class QPainter;

namespace orv::flashcards {

inline const QColor kOcclusionMask{0x7C, 0x4D, 0xFF};
inline const QColor kOcclusionTargetOutline{0xB7, 0x94, 0xF6};

// The region's rectangle on a picture painted at that size.
QRectF regionToRect(const OcclusionRegion& region, const QSizeF& painted);

// The boxes of one occlusion side over its picture: masked boxes filled with
// the occlusion colour (white outline at 85 %); with reveal the target box is
// left open with a lavender outline; target -1 with reveal draws nothing.
class OcclusionMaskPainter {
 public:
  OcclusionMaskPainter(std::vector<OcclusionRegion> regions, int target, bool reveal)
      : regions_(std::move(regions)), target_(target), reveal_(reveal) {}
  void paint(QPainter& p, const QSizeF& size) const;
  // Repaints only for a change of reveal, target or the number of boxes.
  bool shouldRepaint(const OcclusionMaskPainter& old) const;
  // Whether box i is covered.
  bool masks(int i) const;

 private:
  std::vector<OcclusionRegion> regions_;
  int target_;
  bool reveal_;
};

// The placeholders.
struct ImageLoadingBox {
  static constexpr qreal kHeight = 120, kMargin = 8;
  static QSizeF size(qreal width) { return {width, kHeight + 2 * kMargin}; }
  static void paint(QPainter& p, const QRectF& rect);
};
struct ImageUnavailableBox {
  static constexpr qreal kMargin = 8;
  static inline const QString kTitle = QStringLiteral("Image unavailable");
  static inline const QString kDetail = QStringLiteral("It may not have synced to this device yet.");
  static QSizeF size(qreal width);
  static void paint(QPainter& p, const QRectF& rect);
};
struct OcclusionImageUnavailableBox {
  static constexpr qreal kHeight = 120;
  static inline const QString kText = QStringLiteral("Occlusion image unavailable");
  static QSizeF size(qreal width) { return {width, kHeight}; }
  static void paint(QPainter& p, const QRectF& rect);
};

// What one embed draws.
class EmbedBox {
 public:
  enum class Kind {
    Picture,                  // the picture, "contain"
    Loading,                  // ImageLoadingBox
    Unavailable,              // ImageUnavailableBox
    Occlusion,                // base picture (or its placeholder) with the mask
    OcclusionUnavailable,     // OcclusionImageUnavailableBox in place of the whole embed
    Video,                    // a video embed: its address on a play placeholder
    Unknown,                  // an embed this app does not draw
  };
  // The base picture of an occlusion box.
  enum class Base { Picture, Loading, Unavailable };

  Kind kind() const { return kind_; }
  Base base() const { return base_; }
  const QImage& image() const { return image_; }
  const std::optional<OcclusionCardData>& occlusion() const { return occlusion_; }
  const QString& text() const { return text_; }
  // The aspect an occlusion box is drawn with (its data's, 1.0 when not above 0).
  double aspect() const { return aspect_; }

  QSizeF size(qreal availableWidth) const;
  void paint(QPainter& p, const QRectF& rect) const;

  static EmbedBox picture(QImage image);
  static EmbedBox placeholder(Kind kind, QString text = QString());
  static EmbedBox occlusionBox(OcclusionCardData data, Base base, QImage image);

 private:
  Kind kind_ = Kind::Unknown;
  Base base_ = Base::Unavailable;
  QImage image_;
  std::optional<OcclusionCardData> occlusion_;
  QString text_;
  double aspect_ = 1.0;
};

// A picture reference as it can be shown now: loaded, loading (a web picture
// on its way) or unavailable. Used by both builders.
struct CardPicture {
  enum class State { Ready, Loading, Unavailable } state = State::Unavailable;
  QImage image;
};
CardPicture loadCardPicture(const QString& reference);

struct CardImageEmbedBuilder {
  static inline const QString kKind = QStringLiteral("image");
  static EmbedBox build(const QString& reference);
};
struct OcclusionEmbedBuilder {
  static inline const QString kKind = QStringLiteral("occlusion");
  static EmbedBox build(const QString& payloadJson);
};
// The base picture of an occlusion embed (drawn "fill").
CardPicture buildOcclusionBaseImage(const QString& reference);

// The embed object of an operation ({"image": …}, {"occlusion": …}, …) as a box.
EmbedBox buildEmbedBox(const Map& embed);

// Emits arrived() when a web picture finished loading (or failed).
class CardPictureArrivals : public QObject {
  Q_OBJECT
 Q_SIGNALS:
  void arrived(const QString& reference);
};
CardPictureArrivals& cardPictureArrivals();

}  // namespace orv::flashcards
