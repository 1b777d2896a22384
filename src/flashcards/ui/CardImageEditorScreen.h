#pragma once
// "Edit Image": marks up one picture before it goes into a card side. Pen
// strokes (width 4), text labels (24, bold) and a crop rectangle; "Done"
// renders the picture with its strokes and labels at three image pixels per
// logical pixel, cuts it to the crop rectangle and closes with the PNG bytes.
// Going back closes without a result (the caller then keeps the picture as
// it was picked). The editor stores nothing itself.
#include <QByteArray>
#include <QImage>
#include <functional>
#include <optional>
#include <vector>

#include "flashcards/ui/RecallWidgets.h"

class QToolButton;

namespace orv::flashcards {

inline constexpr qreal kStrokeWidth = 4;
inline constexpr int kLabelFontSize = 24;
inline constexpr qreal kMinCropSide = 12;
inline constexpr qreal kExportPixelRatio = 3;
inline constexpr QRgb kImageEditorSwatches[] = {0xFFFFFFFF, 0xFFB794F6, 0xFFFF5252, 0xFFFFD740, 0xFFB2FF59, 0xFF000000};

enum class ImageEditorTool { Crop, Pen, Text };

struct Stroke {
  std::vector<QPointF> points;  // on the canvas, in drawing order
  QColor colour;
  qreal width = kStrokeWidth;
};

struct TextLabel {
  QPointF position;  // top-left corner on the canvas
  QString text;
  QColor colour;
  int fontSize = kLabelFontSize;
};

// Each stroke as a round-capped line; a single point as a dot.
struct StrokePainter {
  static void paint(QPainter& p, const std::vector<Stroke>& strokes);
};
// Black at 45 % over the canvas outside the rectangle (all of it without
// one), and a lavender outline of width 2 around the rectangle.
struct CropOverlayPainter {
  static void paint(QPainter& p, const QSizeF& canvas, const std::optional<QRectF>& rect);
};

class CardImageEditorScreen : public RecallPage {
  Q_OBJECT
 public:
  explicit CardImageEditorScreen(QByteArray bytes, QWidget* parent = nullptr);

  double aspect() const { return aspect_; }
  bool loading() const { return loading_; }
  bool saving() const { return saving_; }
  ImageEditorTool tool() const { return tool_; }
  QColor colour() const { return colour_; }
  const std::vector<Stroke>& strokes() const { return strokes_; }
  const std::vector<TextLabel>& labels() const { return labels_; }
  const std::optional<QRectF>& cropRect() const { return cropRect_; }
  // The canvas: the picture's box (logical pixels), empty before layout.
  QSizeF canvasSize() const;
  QWidget* canvas() const { return canvas_; }

  void setTool(ImageEditorTool tool);
  void setColour(const QColor& colour);
  // Drags on the canvas, in canvas coordinates (the canvas's mouse events use these).
  void dragStart(QPointF at);
  void dragUpdate(QPointF at);
  void dragEnd();
  // "Add text": the label dialog (text tool only); addLabel is its "Add".
  void addTextLabel();
  void addLabel(const QString& text);
  void undoLastEdit();
  // "Done": closes with the PNG bytes, or shows "Could not save edit: …" and stays.
  void exportEditedImage();
  // The finished picture (throws AppError when the canvas is not laid out).
  QImage renderEdited() const;

 private:
  friend class ImageEditorCanvas;
  void paintLayer(QPainter& p, bool withOverlay) const;
  void refreshControls();
  int labelAt(QPointF at) const;

  QImage picture_;
  double aspect_ = 1.0;
  bool loading_ = true;
  bool saving_ = false;
  ImageEditorTool tool_ = ImageEditorTool::Pen;
  QColor colour_{0xFF, 0x52, 0x52};
  std::vector<Stroke> strokes_;
  std::vector<TextLabel> labels_;
  std::optional<QRectF> cropRect_;
  std::optional<QPointF> cropStart_, cropEnd_;
  int draggedLabel_ = -1;
  QPointF lastDrag_;
  QWidget* canvas_;
  QWidget* swatches_;
  ui::FlatButton* done_;
  QToolButton* toolButtons_[3];
  QToolButton* addText_;
};

// Pushes the image editor for the bytes; done gets the PNG bytes of "Done",
// or none when the user went back.
void openCardImageEditor(QWidget* context, const QByteArray& bytes, std::function<void(std::optional<QByteArray>)> done);

}  // namespace orv::flashcards
