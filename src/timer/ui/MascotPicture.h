#pragma once
// The picture of a mascot pose, resolved from a list of candidate images (best
// first). Each candidate goes through the image view's rule: a bundled asset
// path loads from the assets, an http(s) address only through the image loader
// and only when the loader serves its host (the storage host); anything else,
// and any image that fails to load, moves on to the next candidate. When every
// candidate fails the picture stays empty: callers draw nothing in its place.
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

class QPainter;
class QRectF;

namespace orv {

// The copy of a bundled picture (an "assets/..." source) made at build time
// (tools/card-poses) for a picture drawn in a box of target, the pixels
// mascotDrawingCopy gives; null when none was made for that picture and size.
QImage premadeDrawingCopy(const QString& source, QSize target);
// Where that copy is in the resources (empty for a source that is no asset).
QString premadeDrawingCopyPath(const QString& source, QSize target);

class MascotPicture : public QObject {
  Q_OBJECT
 public:
  // targetSize: the box the picture is drawn in (renders vector assets sharply).
  explicit MascotPicture(QSize targetSize, QObject* parent = nullptr);

  // A new list starts resolving again; the same list does nothing.
  void setCandidates(const QStringList& images);
  const QStringList& candidates() const { return candidates_; }
  // The candidate shown (empty while a download runs or when none could be loaded).
  const QString& source() const { return source_; }
  const QImage& image() const;
  // Counts the changes of the picture shown (a new candidate, a download).
  int revision() const { return revision_; }
  // Lets go of the picture's pixels while nothing draws it, when they can be
  // read again from the copy made at build time: image() and paint() read
  // them back, the same pixels, without a change of revision.
  void releaseImage();
  QSize targetSize() const { return target_; }
  bool isLoading() const { return loading_; }

  // Draws the picture fitted inside box with its aspect ratio kept, centred.
  void paint(QPainter& p, const QRectF& box) const;

 Q_SIGNALS:
  void changed();

 private:
  void tryFrom(int index);
  void show(const QString& source, QImage image, bool premade = false);
  QSize target_;
  QStringList candidates_;
  QString source_;
  mutable QImage image_;
  bool premade_ = false;   // image_ is the copy made at build time for source_
  mutable bool released_ = false;
  int revision_ = 0;
  bool loading_ = false;
  int generation_ = 0;
};

}  // namespace orv
