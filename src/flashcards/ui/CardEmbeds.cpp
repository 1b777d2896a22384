/*
 * Turns the embed objects of card content into boxes that can be measured and painted.
 * buildEmbedBox() picks a builder by key, the builder fetches its picture through
 * loadCardPicture(), and the resulting EmbedBox holds what size() and paint() need. Layout asks
 * for size() first and passes a rectangle of that size to paint(), so margins and caps in the two
 * must agree. Local files are cached by path, time and size, and web pictures by reference. A box
 * does not update itself: when a web picture arrives, the signal tells views to build anew.
 */
#include "flashcards/ui/CardEmbeds.h"

#include <QCache>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <algorithm>

#include "common/ui/Icons.h"
#include "common/ui/NetworkOrAssetImage.h"
#include "flashcards/CardImages.h"
#include "flashcards/ui/RecallWidgets.h"

namespace orv::flashcards {

namespace {

// Pictures are never drawn taller than this (logical pixels).
constexpr qreal kEmbedMaxHeight = 420;
// Vertical space above and below an occlusion box; size() adds it and paint() takes it off again.
constexpr qreal kOcclusionMargin = 8;
constexpr qreal kOcclusionRadius = 10;

// Reads a local picture, or gives a null image when the path is no regular file or cannot be
// decoded. Failures are not cached, so a file that turns up later is found on the next call.
QImage embedDecodeFile(const QString& path) {
  // Costs are counted in KiB, which makes the limit 48 MiB of decoded pixels.
  static QCache<QString, QImage> cache(48 * 1024);
  const QFileInfo info(path);
  if (!info.isFile()) return {};
  // Time and size are part of the key, so a file rewritten under the same path is decoded again
  // instead of showing its old picture.
  const QString key = path + QLatin1Char('|') + QString::number(info.lastModified().toMSecsSinceEpoch()) +
                      QLatin1Char('|') + QString::number(info.size());
  if (QImage* hit = cache.object(key)) return *hit;
  QImageReader reader(path);
  // Applies the orientation stored in the file; without it, photos taken with a turned camera
  // would lie on their side.
  reader.setAutoTransform(true);
  QImage img = reader.read();
  // The added 1 keeps tiny pictures from costing nothing: 2,000,000 bytes cost 1954, and 500 bytes
  // cost 1. QCache owns the inserted object and deletes it at once if it exceeds the limit, so the
  // function returns its own img, which shares the pixels.
  if (!img.isNull()) cache.insert(key, new QImage(img), int(img.sizeInBytes() / 1024) + 1);
  return img;
}

// Splits at the first comma: what stands before it says how the rest is encoded, base64 or
// percent-encoding. No comma or undecodable bytes give a null image, which loadCardPicture()
// reports as unavailable.
QImage embedDecodeDataUri(const QString& reference) {
  const qsizetype comma = reference.indexOf(QLatin1Char(','));
  if (comma < 0) return {};
  const QString header = reference.left(comma);
  const QByteArray payload = reference.mid(comma + 1).toLatin1();
  return QImage::fromData(header.endsWith(QLatin1String(";base64")) ? QByteArray::fromBase64(payload)
                                                                     : QByteArray::fromPercentEncoding(payload));
}

// One table for the whole process, keyed by the reference as written. Failed loads stay in it as
// Unavailable, so a reference that failed is not requested again.
QHash<QString, CardPicture>& embedWebPictures() {
  static QHash<QString, CardPicture> pictures;
  return pictures;
}

// The first call for a reference starts the download and later calls read its state from the
// table. A refused address, or a call made without a loader, is not recorded, so it is judged
// afresh each time.
CardPicture embedWebPicture(const QString& reference) {
  auto& pictures = embedWebPictures();
  if (auto it = pictures.constFind(reference); it != pictures.constEnd()) return *it;
  const QUrl url(reference);
  ui::ImageLoader* loader = ui::ImageLoader::instance();
  // Only our storage's download URLs are fetched; other addresses never reach the network.
  if (!loader || !url.isValid() || !loader->accepts(url)) return {};
  // Recorded before load() is called, so a repaint during the download finds the entry and starts
  // no second request, and a callback that runs at once is not overwritten by Loading.
  pictures.insert(reference, CardPicture{CardPicture::State::Loading, {}});
  loader->load(url, &cardPictureArrivals(), [reference](const QImage& img) {
    // The table is updated before the signal goes out, because views that rebuild in response read
    // it straight away.
    embedWebPictures().insert(reference, img.isNull() ? CardPicture{} : CardPicture{CardPicture::State::Ready, img});
    Q_EMIT cardPictureArrivals().arrived(reference);
  });
  // Looked up again instead of returning Loading outright, since the callback may already have
  // stored the result.
  return embedWebPictures().value(reference);
}

void embedRoundedBox(QPainter& p, const QRectF& r, qreal radius, const QColor& fill, const QColor& border = Qt::transparent) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(border.alpha() ? QPen(border, 1) : Qt::NoPen);
  p.setBrush(fill);
  // Moves the outline in by half its one-pixel width, so the stroke stays inside r and is not cut
  // off at the edge.
  p.drawRoundedRect(border.alpha() ? r.adjusted(0.5, 0.5, -0.5, -0.5) : r, radius, radius);
  p.restore();
}

// A spinner arc: the painted stand-in for a progress indicator inside text.
void embedSpinner(QPainter& p, const QPointF& centre, qreal size) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(255, 255, 255, 60), 3));
  // The 1.5 is half the pen width: for a size of 28 the ellipse is 25 across and the stroke brings
  // it back to 28.
  const QRectF box(centre.x() - size / 2 + 1.5, centre.y() - size / 2 + 1.5, size - 3, size - 3);
  p.drawEllipse(box);
  p.setPen(QPen(QColor(0xB7, 0x94, 0xF6), 3, Qt::SolidLine, Qt::RoundCap));
  // Qt takes arc angles in sixteenths of a degree; this one starts at 12 o'clock and runs 100
  // degrees clockwise.
  p.drawArc(box, 90 * 16, -100 * 16);
  p.restore();
}

// Fits a picture into the width and the height cap while keeping its proportions, and never
// enlarges it. A 1000 x 2000 picture in 400 first becomes 400 x 800, then 210 x 420; a 100 x 50
// picture keeps its size. An empty picture returns early, before the division by its width.
QSizeF embedContain(const QSize& image, qreal available) {
  if (image.isEmpty()) return {available, 0};
  qreal w = std::min<qreal>(available, image.width());
  qreal h = w * image.height() / image.width();
  if (h > kEmbedMaxHeight) {
    h = kEmbedMaxHeight;
    w = h * image.width() / image.height();
  }
  return {w, h};
}

// A missing key or a value that is not a string gives a null QString; calling get() on another
// type would throw.
QString embedString(const Map& embed, const char* key) {
  const auto it = embed.find(key);
  return it != embed.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

}  // namespace

// ---- geometry and mask ------------------------------------------------------------

QRectF regionToRect(const OcclusionRegion& r, const QSizeF& painted) {
  return QRectF(QPointF(r.x * painted.width(), r.y * painted.height()),
                QPointF((r.x + r.w) * painted.width(), (r.y + r.h) * painted.height()));
}

// With target -1 all boxes share one state, covered until reveal is set. With a real target every
// box is covered, and reveal opens the target alone: of three boxes with target 1, box 1 opens
// while 0 and 2 stay covered. An index outside the list is never covered.
bool OcclusionMaskPainter::masks(int i) const {
  if (i < 0 || i >= int(regions_.size())) return false;
  if (target_ == -1) return !reveal_;
  return !(reveal_ && i == target_);
}

// Draws relative to the painter's origin, so the caller first moves the origin to the picture's
// top left corner and passes the size the picture was painted at.
void OcclusionMaskPainter::paint(QPainter& p, const QSizeF& size) const {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < int(regions_.size()); ++i) {
    const QRectF r = regionToRect(regions_[size_t(i)], size);
    if (masks(i)) {
      p.setBrush(kOcclusionMask);
      p.setPen(QPen(QColor(255, 255, 255, 217), 1.5));
      p.drawRoundedRect(r, 4, 4);
    } else if (target_ >= 0 && reveal_ && i == target_) {
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(kOcclusionTargetOutline, 2.5));
      p.drawRoundedRect(r, 4, 4);
    }
  }
  p.restore();
}

bool OcclusionMaskPainter::shouldRepaint(const OcclusionMaskPainter& old) const {
  return old.reveal_ != reveal_ || old.target_ != target_ || old.regions_.size() != regions_.size();
}

// ---- placeholders -----------------------------------------------------------------

void ImageLoadingBox::paint(QPainter& p, const QRectF& rect) {
  // rect includes the margins that size() added; taking them off leaves the 120-pixel box.
  const QRectF box = rect.adjusted(0, kMargin, 0, -kMargin);
  embedRoundedBox(p, box, 12, QColor(255, 255, 255, 10));
  embedSpinner(p, box.center(), 28);
}

namespace {
constexpr qreal kUnavailablePadH = 12, kUnavailablePadV = 18, kUnavailableIcon = 40;
// Measuring and painting both take their fonts from these two functions, so a change here cannot
// make the text outgrow its box.
QFont unavailableTitleFont() { return recallFont(14, 600); }
QFont unavailableDetailFont() { return recallFont(12, 400); }
}  // namespace

// Adds up the same column that paint() draws: margins, padding, icon, a gap of 8, title, a gap of
// 4, and the wrapped detail text. The fixed parts come to 104 pixels. A change to one of these in
// paint() has to be made here as well.
QSizeF ImageUnavailableBox::size(qreal width) {
  const QFontMetricsF title(unavailableTitleFont()), detail(unavailableDetailFont());
  // At least 1, so that a very narrow view does not hand the text measurement a negative width.
  const qreal inner = std::max<qreal>(1, width - 2 * kUnavailablePadH);
  const qreal detailHeight = detail.boundingRect(QRectF(0, 0, inner, 1000), Qt::AlignHCenter | Qt::TextWordWrap, kDetail).height();
  return {width, 2 * kMargin + 2 * kUnavailablePadV + kUnavailableIcon + 8 + title.height() + 4 + detailHeight};
}

void ImageUnavailableBox::paint(QPainter& p, const QRectF& rect) {
  const QRectF box = rect.adjusted(0, kMargin, 0, -kMargin);
  embedRoundedBox(p, box, 12, QColor(255, 255, 255, 10), QColor(255, 255, 255, 20));
  const QRectF inner = box.adjusted(kUnavailablePadH, kUnavailablePadV, -kUnavailablePadH, -kUnavailablePadV);
  ui::paintIcon(p, ui::Icon::BrokenImage,
                QRectF(inner.center().x() - kUnavailableIcon / 2, inner.top(), kUnavailableIcon, kUnavailableIcon),
                QColor(255, 255, 255, 110));
  p.save();
  const QFontMetricsF title(unavailableTitleFont());
  QRectF line(inner.left(), inner.top() + kUnavailableIcon + 8, inner.width(), title.height());
  p.setFont(unavailableTitleFont());
  p.setPen(QColor(255, 255, 255, 200));
  p.drawText(line, Qt::AlignHCenter | Qt::AlignTop, kTitle);
  p.setFont(unavailableDetailFont());
  p.setPen(QColor(255, 255, 255, 138));
  // Gets whatever height is left below the title, which equals the measured detail height when
  // rect came from size() at the same width.
  p.drawText(QRectF(inner.left(), line.bottom() + 4, inner.width(), inner.bottom() - line.bottom() - 4),
             Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, kDetail);
  p.restore();
}

// Fills rect without any margin, because it serves both as a whole embed and as the missing base
// picture inside an occlusion box.
void OcclusionImageUnavailableBox::paint(QPainter& p, const QRectF& rect) {
  embedRoundedBox(p, rect, 10, QColor(255, 255, 255, 10));
  p.save();
  p.setFont(recallFont(13, 500));
  p.setPen(QColor(255, 255, 255, 150));
  p.drawText(rect, Qt::AlignCenter | Qt::TextWordWrap, kText);
  p.restore();
}

// ---- pictures ---------------------------------------------------------------------

CardPicture loadCardPicture(const QString& reference) {
  if (reference.startsWith(QLatin1String("data:"))) {
    QImage img = embedDecodeDataUri(reference);
    return img.isNull() ? CardPicture{} : CardPicture{CardPicture::State::Ready, img};
  }
  if (isRemoteImageSource(reference)) return embedWebPicture(reference);
  const std::optional<QString> path = resolveCardImageSource(reference);
  if (!path) return {};
  QImage img = embedDecodeFile(*path);
  return img.isNull() ? CardPicture{} : CardPicture{CardPicture::State::Ready, img};
}

CardPicture buildOcclusionBaseImage(const QString& reference) { return loadCardPicture(reference); }

// Created on first use and kept until the program ends. It is also the context object of the
// downloads, so they do not depend on any view staying open.
CardPictureArrivals& cardPictureArrivals() {
  static CardPictureArrivals arrivals;
  return arrivals;
}

EmbedBox EmbedBox::picture(QImage image) {
  EmbedBox b;
  b.kind_ = Kind::Picture;
  b.image_ = std::move(image);
  return b;
}

// Not meant for Kind::Occlusion: paint() reads occlusion_ for that kind, and only occlusionBox()
// fills it.
EmbedBox EmbedBox::placeholder(Kind kind, QString text) {
  EmbedBox b;
  b.kind_ = kind;
  b.text_ = std::move(text);
  return b;
}

EmbedBox EmbedBox::occlusionBox(OcclusionCardData data, Base base, QImage image) {
  EmbedBox b;
  b.kind_ = Kind::Occlusion;
  b.base_ = base;
  b.image_ = std::move(image);
  // Has to end up above zero because size() divides by it. It is taken before data is moved away
  // in the next statement.
  b.aspect_ = data.aspect > 0 ? data.aspect : 1.0;  // NaN fails the test too
  b.occlusion_ = std::move(data);
  return b;
}

EmbedBox CardImageEmbedBuilder::build(const QString& reference) {
  const CardPicture pic = loadCardPicture(reference);
  switch (pic.state) {
    case CardPicture::State::Ready: return EmbedBox::picture(pic.image);
    case CardPicture::State::Loading: return EmbedBox::placeholder(EmbedBox::Kind::Loading);
    case CardPicture::State::Unavailable: break;
  }
  return EmbedBox::placeholder(EmbedBox::Kind::Unavailable);
}

EmbedBox OcclusionEmbedBuilder::build(const QString& payloadJson) {
  std::optional<OcclusionCardData> data = OcclusionCardData::fromJsonText(payloadJson);
  // An unreadable payload replaces the whole embed. A readable one whose picture is missing still
  // becomes an occlusion box, with its aspect and masks and only the base picture swapped for a
  // placeholder.
  if (!data) return EmbedBox::placeholder(EmbedBox::Kind::OcclusionUnavailable);
  const CardPicture base = buildOcclusionBaseImage(data->image);
  const EmbedBox::Base kind = base.state == CardPicture::State::Ready     ? EmbedBox::Base::Picture
                              : base.state == CardPicture::State::Loading ? EmbedBox::Base::Loading
                                                                          : EmbedBox::Base::Unavailable;
  return EmbedBox::occlusionBox(std::move(*data), kind, base.image);
}

// The first matching key wins, so an object with both "image" and "video" is drawn as a picture.
// For an unrecognised object the name of its first key is kept as the text, which paint() does not
// show.
EmbedBox buildEmbedBox(const Map& embed) {
  if (!embed.is_object() || embed.empty()) return EmbedBox::placeholder(EmbedBox::Kind::Unknown);
  if (embed.contains("image")) return CardImageEmbedBuilder::build(embedString(embed, "image"));
  if (embed.contains("occlusion")) return OcclusionEmbedBuilder::build(embedString(embed, "occlusion"));
  if (embed.contains("video")) return EmbedBox::placeholder(EmbedBox::Kind::Video, embedString(embed, "video"));
  return EmbedBox::placeholder(EmbedBox::Kind::Unknown, QString::fromStdString(embed.begin().key()));
}

// ---- sizes and painting -------------------------------------------------------------

QSizeF EmbedBox::size(qreal available) const {
  available = std::max<qreal>(available, 40);
  switch (kind_) {
    case Kind::Picture: return embedContain(image_.size(), available);
    case Kind::Loading: return ImageLoadingBox::size(available);
    case Kind::Unavailable: return ImageUnavailableBox::size(available);
    case Kind::OcclusionUnavailable: return OcclusionImageUnavailableBox::size(available);
    case Kind::Occlusion: {
      // The aspect is width over height, and unlike a picture the box always starts from the full
      // width. At 400 wide, an aspect of 2 gives 400 x 200 and a returned height of 216; an aspect
      // of 0.5 would be 800 high, so it is capped to 210 x 420 and returns 436.
      qreal w = available, h = w / aspect_;
      if (h > kEmbedMaxHeight) {
        h = kEmbedMaxHeight;
        w = h * aspect_;
      }
      return {w, h + 2 * kOcclusionMargin};
    }
    // 16:9 up to a height of 240: 400 wide gives 225, while 640 would give 360 and is cut to 240.
    case Kind::Video: return {available, std::min<qreal>(available * 9 / 16, 240)};
    case Kind::Unknown: break;
  }
  return {available, 48};
}

// Expects a rectangle of the size that size() returned. A picture is stretched to fill it, so
// other proportions would distort the image.
void EmbedBox::paint(QPainter& p, const QRectF& rect) const {
  switch (kind_) {
    case Kind::Picture:
      p.save();
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.drawImage(rect, image_);
      p.restore();
      return;
    case Kind::Loading: ImageLoadingBox::paint(p, rect); return;
    case Kind::Unavailable: ImageUnavailableBox::paint(p, rect); return;
    case Kind::OcclusionUnavailable: OcclusionImageUnavailableBox::paint(p, rect); return;
    case Kind::Occlusion: {
      const QRectF box = rect.adjusted(0, kOcclusionMargin, 0, -kOcclusionMargin);
      p.save();
      QPainterPath clip;
      clip.addRoundedRect(box, kOcclusionRadius, kOcclusionRadius);
      p.setRenderHint(QPainter::Antialiasing);
      // The rounded clip also applies to the masks drawn later; it lasts until restore(), which
      // undoes the translation below as well.
      p.setClipPath(clip);
      if (base_ == Base::Picture) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(box, image_);  // "fill": the fractions line up with the picture
      } else if (base_ == Base::Loading) {
        p.fillRect(box, QColor(255, 255, 255, 18));
      } else {
        OcclusionImageUnavailableBox::paint(p, box);
      }
      // The mask painter works from the origin, so the origin moves to the box without its
      // margins; otherwise the masks would sit 8 pixels too high.
      p.translate(box.topLeft());
      OcclusionMaskPainter(occlusion_->regions, occlusion_->target, occlusion_->reveal).paint(p, box.size());
      p.restore();
      return;
    }
    case Kind::Video: {
      embedRoundedBox(p, rect, 12, QColor(0, 0, 0, 120), QColor(255, 255, 255, 30));
      p.save();
      p.setRenderHint(QPainter::Antialiasing);
      const QPointF c = rect.center();
      QPainterPath play;
      play.moveTo(c + QPointF(-12, -16));
      play.lineTo(c + QPointF(18, 0));
      play.lineTo(c + QPointF(-12, 16));
      play.closeSubpath();
      p.fillPath(play, QColor(255, 255, 255, 200));
      p.setFont(recallFont(11, 400));
      p.setPen(QColor(255, 255, 255, 140));
      // The 24 taken off the width matches the 12-pixel inset on each side. Cutting in the middle
      // keeps both the start and the end of a long address readable.
      p.drawText(rect.adjusted(12, 0, -12, -10), Qt::AlignHCenter | Qt::AlignBottom,
                 QFontMetrics(p.font()).elidedText(text_, Qt::ElideMiddle, int(rect.width() - 24)));
      p.restore();
      return;
    }
    case Kind::Unknown: break;
  }
  // Only unknown embeds get here, as every other case returns; they show as an empty outlined box.
  embedRoundedBox(p, rect, 10, QColor(255, 255, 255, 10), QColor(255, 255, 255, 20));
}

}  // namespace orv::flashcards
