#pragma once
// The image-occlusion editor: it picks one picture at once (closing when none
// is picked), the user drags boxes over the parts to hide, and creates one
// card per box ("Create N cards") or, from two boxes on, one card that hides
// them all ("Create 1 card (all)").
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "flashcards/CardContent.h"
#include "flashcards/ui/RecallWidgets.h"

class QToolButton;

namespace orv::flashcards {

class RecallProvider;

// The editor's layer over the picture: every box in the occlusion colour at
// 55 %, and the box being dragged in lavender.
struct OcclusionEditorPainter {
  static void paint(QPainter& p, const QSizeF& size, const std::vector<OcclusionRegion>& regions,
                    const std::optional<OcclusionRegion>& dragged);
};

class OcclusionEditorScreen : public RecallPage {
  Q_OBJECT
 public:
  OcclusionEditorScreen(RecallProvider& recall, QString deckId, QWidget* parent = nullptr);

  bool loading() const { return loading_; }
  bool creating() const { return creating_; }
  const QString& imageRef() const { return imageRef_; }
  double aspect() const { return aspect_; }
  const std::vector<OcclusionRegion>& regions() const { return regions_; }
  QWidget* canvas() const { return canvas_; }
  // Where the picture lies on the canvas.
  QRectF pictureRect() const;

  // Picks the picture (run after the first frame).
  void pickOcclusionImage();
  // Drags in fractions of the picture (clamped to 0..1).
  void dragStart(QPointF at);
  void dragUpdate(QPointF at);
  void dragEnd();
  void undoLastBox();
  void createOcclusionCards(bool combine);

 private:
  friend class OcclusionCanvas;
  void refresh();
  void leave();
  QCoro::Task<void> loadPickedImage();
  RecallProvider& recall_;
  QString deckId_;
  QString imageRef_;
  QString imageFile_;
  QImage picture_;
  double aspect_ = 1.0;
  bool loading_ = true;
  bool creating_ = false;
  std::vector<OcclusionRegion> regions_;
  std::optional<QPointF> dragStart_, dragCurrent_;
  QWidget* canvas_;
  QWidget* body_;
  QWidget* bar_;
  QWidget* spinner_;
  QToolButton* undo_;
  ui::FlatButton* createAll_;
  ui::FlatButton* create_;
};

}  // namespace orv::flashcards
