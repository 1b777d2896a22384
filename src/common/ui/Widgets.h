#pragma once
// Basic painted widgets the screens build on: a text block with line height and
// letter spacing (always plain text), a flat rounded button, and the circular
// progress indicator.
#include <QRegion>
#include <QColor>
#include <QFont>
#include <QGraphicsEffect>
#include <QIcon>
#include <QPixmap>
#include <QWidget>
#include <functional>

class QScrollBar;
class QToolButton;

class QVariantAnimation;

namespace orv::ui {

// The app's vertical scrollbar on a dark page: 8 wide, a faint rounded handle,
// no arrows, no track (set on the bar itself, so nothing inside the scrolled
// content is restyled).
void styleThinScrollBar(QScrollBar* bar);

// A widget's look painted once into a pixmap of the widget's size and device
// pixel ratio and copied at each later paint, until invalidate(), a change of
// size or ratio, or another state key. For widgets that stand over moving
// content: Qt repaints them wherever what lies beneath them changes, and their
// text (an emoji above all) costs far more to lay out and draw than to copy.
class PaintCache {
 public:
  void setEnabled(bool enabled);
  bool enabled() const { return enabled_; }
  void invalidate() { pixmap_ = QPixmap(); }
  // Runs draw on a painter of widget: straight when the cache is off, else
  // into the pixmap first when it is missing or stale, then copies it: the
  // rects of region (the paint event's) one by one, each at most 64 rows, as
  // the raster engine hands a copy under a clip of many rects, or a tall one,
  // to its worker threads, whose wake-ups cost more than the copy.
  void paint(QWidget& widget, const std::function<void(QPainter&)>& draw, quint32 stateKey = 0,
             const QRegion& region = QRegion());
  bool holdsPixmap() const { return !pixmap_.isNull(); }

 private:
  QPixmap pixmap_;
  quint32 key_ = 0;
  bool enabled_ = false;
};

// Plain text (never rich text: texts from other users are shown as typed),
// wrapped to the width, with a line height factor (1.4 = 140 % of the font size).
class TextBlock : public QWidget {
  Q_OBJECT
 public:
  explicit TextBlock(const QString& text = QString(), QWidget* parent = nullptr);
  void setText(const QString& text);
  QString text() const { return text_; }
  void setTextFont(const QFont& font);
  void setColor(const QColor& color);
  QColor color() const { return color_; }
  void setAlignment(Qt::Alignment alignment);
  void setLineHeight(double factor);  // 0 = the font's natural line spacing
  void setElide(bool elide);          // one line, cut with an ellipsis
  // Keeps the painted text in a PaintCache (off by default).
  void setPaintCached(bool cached);
  const PaintCache& paintCache() const { return cache_; }

  bool hasHeightForWidth() const override { return !elide_; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double lineStep() const;
  void paintText(QPainter& p);
  QString text_;
  QFont font_;
  QColor color_{Qt::white};
  Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignTop;
  double lineHeight_ = 0;
  bool elide_ = false;
  PaintCache cache_;
};

// A flat rounded button: fill, text colour, corner radius and vertical padding.
class FlatButton : public QWidget {
  Q_OBJECT
 public:
  explicit FlatButton(const QString& text, QWidget* parent = nullptr);
  void setText(const QString& text);
  QString text() const { return text_; }
  void setFill(const QColor& fill);
  void setTextColor(const QColor& color);
  void setTextFont(const QFont& font);
  void setCornerRadius(qreal radius);
  void setPadding(int vertical, int horizontal);
  void setBorder(const QColor& color, qreal width);
  // An icon drawn before the text (the two centred together); a null icon removes it.
  void setIcon(const QIcon& icon, int size = 18);
  const QIcon& icon() const { return icon_; }
  QSize sizeHint() const override;
  // Presses the button as a click would (keyboard activation, tests).
  void click();
  // Keeps the painted button, one look per hover, press and focus state, in a
  // PaintCache (off by default).
  void setPaintCached(bool cached);
  const PaintCache& paintCache() const { return cache_; }

 Q_SIGNALS:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void paintButton(QPainter& p);
  QString text_;
  QIcon icon_;
  int iconSize_ = 18;
  QColor fill_{255, 255, 255, 26};
  QColor textColor_{Qt::white};
  QColor border_{Qt::transparent};
  qreal borderWidth_ = 0;
  QFont font_;
  qreal radius_ = 12;
  int padV_ = 14;
  int padH_ = 16;
  bool hover_ = false;
  bool pressed_ = false;
  PaintCache cache_;
};

// Turns the PaintCache on for root and every FlatButton and TextBlock inside it:
// a bar over moving content, built once.
void cachePaintsWithin(QWidget* root);

// A widget and its children drawn from what they painted last: when any of
// them changed (an update() of any widget inside, which Qt tells the effect's
// source), their paint events run once into a recorder that keeps each
// pixmap they copy with its place and clip; later draws copy the same pixmaps
// in the same order, so the pixels are exactly those of their own painting
// (a premultiplied layer composed as one would round differently). A subtree
// that paints anything but pixmaps is painted by its widgets as usual. Set on
// a bar standing over moving content: Qt repaints it wherever what lies
// beneath changes, and the copies cost a fraction of the paint events,
// painters and flush bookkeeping of every widget inside. Input, focus,
// tooltips and accessibility stay with the widgets themselves.
class LayerCache : public QGraphicsEffect {
  Q_OBJECT
 public:
  // root: the widget the effect is set on.
  explicit LayerCache(QWidget* root);
  ~LayerCache() override;
  // Whether the recorded copies are current.
  bool holdsLayer() const;
  // How often the subtree was painted into the recorder (or, unrecordable, straight).
  int renders() const { return renders_; }
  bool recordable() const { return recordable_; }

  struct Copy {
    QTransform transform;  // in the root's coordinates
    QRegion clip;          // in the root's coordinates
    QRectF target, source;
    QPixmap pixmap;
    qreal opacity = 1;
    QRect area;            // what it covers, in the root's coordinates
    bool clipped = false;  // the clip cuts into the area
  };

 protected:
  void draw(QPainter* painter) override;

 private:
  QWidget* root_;
  QPixmap stamp_;  // shares Qt's cached source pixmap: detached once the source changed
  std::vector<Copy> copies_;
  bool recordable_ = false;
  int renders_ = 0;
};

// Sets a LayerCache on root (root takes it).
void cacheLayer(QWidget* root);

// The circular progress indicator (indeterminate, spinning).
class Spinner : public QWidget {
  Q_OBJECT
 public:
  explicit Spinner(QWidget* parent = nullptr, int diameter = 36, qreal stroke = 4);
  void setColor(const QColor& color);
  QColor color() const { return color_; }
  QSize sizeHint() const override { return {diameter_, diameter_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  int diameter_;
  qreal stroke_;
  QColor color_;
  QVariantAnimation* anim_;
  qreal phase_ = 0;
};

// The white arrow of a dark page's 56 px top bar ("backButton"): pops the
// route that page sits in.
QToolButton* pageBackButton(QWidget* page, QWidget* parent);

}  // namespace orv::ui
