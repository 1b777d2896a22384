/*
 * Supplies the shared look and behaviour of the flash-card screens: fonts and painted icons, the
 * scrolling page, tiles and badges, sheets, prompts and menus. A page owns a column that its
 * screen clears and refills with rows, while a follower object tells the screen when the
 * provider's data has changed and holds that news back while the screen is hidden. Rows report
 * clicks by signal, whether from mouse or keyboard. Sheets and dialogs are handed to the overlay
 * functions, and the helpers here delete them when no layer could be opened. Dialog answers come
 * back through callbacks, so nothing here blocks waiting for the user.
 */
#include "flashcards/ui/RecallWidgets.h"

#include <cmath>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "common/ui/Navigator.h"
#include "common/Diagnostics.h"
#include "common/ui/AppTheme.h"
#include "common/ui/BlurPanel.h"
#include "common/ui/Focus.h"
#include "common/ui/Icons.h"
#include "common/ui/MaxWidthLayout.h"
#include "common/ui/Overlay.h"
#include "common/ui/Paint.h"
#include "common/ui/Widgets.h"
#include "flashcards/DeckOverview.h"
#include "flashcards/RecallProvider.h"
#include "telemetry/ErrorReporter.h"

namespace orv::flashcards {

// Sizes are pixels, not points, so text keeps its proportion to the fixed pixel margins used in
// these widgets. A letterSpacing of 0 leaves the font's own spacing untouched; other values add
// that many pixels between letters.
QFont recallFont(int size, int weight, double letterSpacing) {
  QFont f(QStringLiteral("Inter"));
  f.setPixelSize(size);
  f.setWeight(QFont::Weight(weight));
  if (letterSpacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  return f;
}

namespace {

// Draws in fractions of the box, so one set of coordinates serves every size. The width scales
// both axes, which means the box has to be square. In a 24 pixel box at(0.5, 0.2) is (12, 4.8) and
// the pen is 24 / 12 = 2 wide; a 12 pixel box would give 1, so the lower limit of 1.5 applies.
// Cases start with a round pen and no brush, and a filled shape has to change both itself.
void rwPaintIcon(QPainter& p, RecallIcon icon, const QRectF& box, const QColor& color) {
  const qreal s = box.width();
  const QPointF o = box.topLeft();
  auto at = [&](qreal x, qreal y) { return o + QPointF(x * s, y * s); };
  QPen pen(color, std::max<qreal>(1.5, s / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  switch (icon) {
    case RecallIcon::Folder: {
      QPainterPath path;
      path.moveTo(at(0.1, 0.25));
      path.lineTo(at(0.4, 0.25));
      path.lineTo(at(0.5, 0.35));
      path.lineTo(at(0.9, 0.35));
      path.lineTo(at(0.9, 0.8));
      path.lineTo(at(0.1, 0.8));
      path.closeSubpath();
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawPath(path);
      break;
    }
    case RecallIcon::Deck:
      ui::paintIcon(p, ui::Icon::Cards, box, color);
      break;
    case RecallIcon::Plus:
      p.drawLine(at(0.5, 0.2), at(0.5, 0.8));
      p.drawLine(at(0.2, 0.5), at(0.8, 0.5));
      break;
    case RecallIcon::More:
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      for (qreal y : {0.22, 0.5, 0.78}) p.drawEllipse(at(0.5, y), s * 0.08, s * 0.08);
      break;
    case RecallIcon::Gear: {
      p.drawEllipse(at(0.5, 0.5), s * 0.14, s * 0.14);
      p.drawEllipse(at(0.5, 0.5), s * 0.3, s * 0.3);
      // Eight teeth, 45 degrees apart, each running from the outer ring at 0.3 out to 0.42. For i
      // = 2 the angle is 90 degrees, so the line goes from (0.5, 0.8) to (0.5, 0.92), straight
      // down because y grows downwards.
      for (int i = 0; i < 8; ++i) {
        const qreal a = i * M_PI / 4;
        p.drawLine(at(0.5 + 0.3 * std::cos(a), 0.5 + 0.3 * std::sin(a)), at(0.5 + 0.42 * std::cos(a), 0.5 + 0.42 * std::sin(a)));
      }
      break;
    }
    case RecallIcon::Share:
      p.drawLine(at(0.3, 0.5), at(0.7, 0.25));
      p.drawLine(at(0.3, 0.5), at(0.7, 0.75));
      p.setBrush(color);
      for (QPointF c : {at(0.3, 0.5), at(0.7, 0.25), at(0.7, 0.75)}) p.drawEllipse(c, s * 0.1, s * 0.1);
      break;
    case RecallIcon::Edit:
      p.drawLine(at(0.25, 0.75), at(0.75, 0.25));
      p.drawLine(at(0.2, 0.8), at(0.35, 0.8));
      break;
    case RecallIcon::Delete:
      p.drawRect(QRectF(at(0.3, 0.32), at(0.7, 0.82)));
      p.drawLine(at(0.2, 0.32), at(0.8, 0.32));
      p.drawLine(at(0.42, 0.2), at(0.58, 0.2));
      break;
    case RecallIcon::Info:
      p.drawEllipse(at(0.5, 0.5), s * 0.38, s * 0.38);
      p.drawLine(at(0.5, 0.45), at(0.5, 0.7));
      p.drawPoint(at(0.5, 0.32));
      break;
    case RecallIcon::Chevron:
      ui::paintIcon(p, ui::Icon::ChevronRight, box, color);
      break;
    case RecallIcon::Group:
      ui::paintIcon(p, ui::Icon::Groups, box, color);
      break;
    case RecallIcon::Person:
      p.drawEllipse(at(0.5, 0.35), s * 0.15, s * 0.15);
      // Qt counts arc angles in sixteenths of a degree, so 180 * 16 is a half turn, from the right
      // over the top to the left. The rectangle reaches below the box to 1.08, but only its upper
      // half is drawn, which ends at (0.58 + 1.08) / 2 = 0.83.
      p.drawArc(QRectF(at(0.22, 0.58), at(0.78, 1.08)), 0, 180 * 16);
      break;
    case RecallIcon::Back:
      ui::paintIcon(p, ui::Icon::ArrowBack, box, color);
      break;
    case RecallIcon::Check:
      ui::paintIcon(p, ui::Icon::Check, box, color);
      break;
    case RecallIcon::Text:
      p.drawLine(at(0.2, 0.3), at(0.8, 0.3));
      p.drawLine(at(0.2, 0.5), at(0.8, 0.5));
      p.drawLine(at(0.2, 0.7), at(0.6, 0.7));
      break;
    case RecallIcon::Cloze:
      p.drawLine(at(0.15, 0.5), at(0.3, 0.5));
      p.drawRect(QRectF(at(0.38, 0.38), at(0.62, 0.62)));
      p.drawLine(at(0.7, 0.5), at(0.85, 0.5));
      break;
    case RecallIcon::Image:
      p.drawRoundedRect(QRectF(at(0.15, 0.22), at(0.85, 0.78)), s * 0.06, s * 0.06);
      p.drawLine(at(0.25, 0.7), at(0.45, 0.48));
      p.drawLine(at(0.45, 0.48), at(0.75, 0.7));
      break;
    case RecallIcon::Cloud: {
      QPainterPath path;
      path.addEllipse(QRectF(at(0.15, 0.42), at(0.45, 0.72)));
      path.addEllipse(QRectF(at(0.3, 0.25), at(0.7, 0.65)));
      path.addEllipse(QRectF(at(0.55, 0.42), at(0.85, 0.72)));
      // simplified() merges the three overlapping ellipses into one outline; drawn as they are,
      // their inner edges would show inside the cloud.
      p.drawPath(path.simplified());
      break;
    }
    case RecallIcon::Archive:
      p.drawRect(QRectF(at(0.18, 0.25), at(0.82, 0.4)));
      p.drawRect(QRectF(at(0.22, 0.4), at(0.78, 0.8)));
      p.drawLine(at(0.42, 0.52), at(0.58, 0.52));
      break;
    case RecallIcon::Play: {
      QPainterPath path;
      path.moveTo(at(0.32, 0.22));
      path.lineTo(at(0.78, 0.5));
      path.lineTo(at(0.32, 0.78));
      path.closeSubpath();
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawPath(path);
      break;
    }
    case RecallIcon::Shuffle:
      p.drawLine(at(0.2, 0.3), at(0.8, 0.7));
      p.drawLine(at(0.2, 0.7), at(0.8, 0.3));
      p.drawLine(at(0.65, 0.3), at(0.8, 0.3));
      p.drawLine(at(0.65, 0.7), at(0.8, 0.7));
      break;
    case RecallIcon::Undo:  // an arrow curling back to the left; Redo is its mirror image
    case RecallIcon::Redo: {
      const bool redo = icon == RecallIcon::Redo;
      // Redo flips x only: the start point (0.25, 0.42) becomes (0.75, 0.42), and the arrowhead
      // follows through the same helper.
      auto pt = [&](qreal x, qreal y) { return at(redo ? 1 - x : x, y); };
      QPainterPath arc;
      arc.moveTo(pt(0.25, 0.42));
      arc.cubicTo(pt(0.375, 0.17), pt(0.83, 0.21), pt(0.83, 0.54));
      arc.cubicTo(pt(0.83, 0.75), pt(0.625, 0.83), pt(0.46, 0.79));
      p.drawPath(arc);
      p.drawPolyline(QPolygonF{pt(0.17, 0.21), pt(0.25, 0.42), pt(0.46, 0.35)});
      break;
    }
  }
}

}  // namespace

// The pixmap has twice the pixels in each direction and a device pixel ratio of 2, so the painter
// still works in logical units: size 24 gives 48 by 48 pixels and a box of 24. It must be filled
// with transparent first, since a new QPixmap starts with undefined content.
QIcon recallIcon(RecallIcon icon, const QColor& color, int size) {
  QPixmap pm(size * 2, size * 2);
  pm.setDevicePixelRatio(2);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  rwPaintIcon(p, icon, QRectF(0, 0, size, size), color);
  return QIcon(pm);
}

QToolButton* recallIconButton(RecallIcon icon, const QString& tooltip, QWidget* parent, const QColor& color) {
  auto* b = new QToolButton(parent);
  b->setIcon(recallIcon(icon, color, 24));
  b->setIconSize(QSize(24, 24));
  b->setToolTip(tooltip);
  b->setAccessibleName(tooltip);
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  ui::makeKeyActivatable(b);
  b->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 8px; border-radius: 20px; }"
                                  " QToolButton:hover { background: rgba(255,255,255,20); }"));
  return b;
}

namespace {

// The app's style with menu rows 48 high and the destructive rows in red.
class RecallMenuStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  // Widens every row by 24 and raises it to at least 48: a base size of 60 by 30 becomes 84 by 48,
  // while a row already 50 high keeps its height. Other content types pass through unchanged.
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size, const QWidget* widget) const override {
    QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
    if (type == CT_MenuItem) s = QSize(s.width() + 24, std::max(s.height(), 48));
    return s;
  }
  // Finds destructive rows by comparing the item's text with the list that recallMenu stores in
  // the menu's "recallDestructive" property. The option is const, so a copy gets the red palette;
  // several text roles are set, HighlightedText among them, so the row can stay red while
  // selected.
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element == CE_MenuItem && item && widget && widget->property("recallDestructive").toStringList().contains(item->text)) {
      QStyleOptionMenuItem red(*item);
      for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        red.palette.setColor(role, kRecallRed);
      QProxyStyle::drawControl(element, &red, painter, widget);
      return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
  }
};

}  // namespace

// The menu deletes itself on closing, so a caller must not keep the pointer beyond that. Each
// action carries its item's value both as object name and as data, which lets a handler tell the
// rows apart without reading the label.
QMenu* recallMenu(QWidget* parent, const QString& objectName, std::initializer_list<RecallMenuItem> items) {
  auto* menu = new QMenu(parent);
  menu->setObjectName(objectName);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // QProxyStyle takes ownership of the style it wraps, so it gets a fresh instance made by name;
  // wrapping QApplication::style() itself would let this menu's end destroy the application's
  // style. QWidget::setStyle takes no ownership, hence the setParent call that ties the proxy to
  // the menu.
  auto* style = new RecallMenuStyle(QStyleFactory::create(QApplication::style()->name()));
  style->setParent(menu);
  menu->setStyle(style);
  QStringList destructive;
  for (const RecallMenuItem& item : items) {
    QAction* a = menu->addAction(QString::fromLatin1(item.label));
    a->setObjectName(QString::fromLatin1(item.value));
    a->setData(QString::fromLatin1(item.value));
    // Stores a->text() rather than the raw label, because drawControl compares against the text
    // that the action gives to the style option.
    if (item.destructive) destructive << a->text();
  }
  menu->setProperty("recallDestructive", destructive);
  return menu;
}

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setTextFormat(Qt::PlainText);  // names and card texts may come from other users
  l->setText(text);
  l->setFont(font);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, color);
  l->setPalette(pal);
  // The colour goes into the style sheet as well as the palette, since a style sheet colour takes
  // precedence. HexArgb keeps the alpha: white at alpha 140 is written as #8cffffff, where a plain
  // RGB name would lose the transparency.
  l->setStyleSheet(QStringLiteral("background: transparent; color: %1;").arg(color.name(QColor::HexArgb)));
  return l;
}

// ---- page ------------------------------------------------------------------------

namespace {

// Takes the rectangle of the whole page, not of the area being filled. The page and the scroll
// area both pass the page's extent, so their two fills meet without a visible seam.
QBrush rwPageGradient(const QRectF& pageRect) {
  return ui::verticalGradient(pageRect, ui::evenStops({ui::currentTheme().gradient[0], QColor(0x0A, 0x0A, 0x14)}));
}

// The scroll area draws the page's gradient under its content itself: its
// viewport is opaque, so the page behind it is never painted there.
class RwScrollArea : public QScrollArea {
 public:
  RwScrollArea(QWidget* page) : QScrollArea(page), page_(page) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(viewport());
    // The page's rectangle in viewport coordinates. If the viewport begins 60 pixels below the
    // page's top, the rectangle starts at y = -60 and the gradient carries on from where the title
    // bar left it. The viewport does not move when its content scrolls, so the background stands
    // still.
    const QRectF pageRect(viewport()->mapFrom(page_, QPoint(0, 0)), page_->size());
    p.fillRect(viewport()->rect(), rwPageGradient(pageRect));
  }

 private:
  QWidget* page_;
};

}  // namespace

RecallPage::RecallPage(const QString& title, bool withBack, QWidget* parent) : QWidget(parent) {
  // Promises Qt that paintEvent covers every pixel, so nothing is erased beforehand. An override
  // that left part of the page unpainted would show stale pixels there.
  setAttribute(Qt::WA_OpaquePaintEvent);
  connect(&ui::ThemeNotifier::instance(), &ui::ThemeNotifier::themeChanged, this, qOverload<>(&QWidget::update));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(withBack ? 8 : 24, 12, 12, 8);
  if (withBack) {
    auto* back = recallIconButton(RecallIcon::Back, QStringLiteral("Back"), this);
    back->setObjectName(QStringLiteral("recallBack"));
    connect(back, &QToolButton::clicked, this, [this] {
      // The navigator is looked up at the click rather than in the constructor, as the page need
      // not be placed in one yet. Without a navigator the button does nothing.
      if (auto* nav = Navigator::of(this)) nav->popRouteOf(this);
    });
    bar->addWidget(back);
  }
  title_ = plainLabel(title, recallFont(withBack ? 24 : 28, 700), Qt::white, this);
  title_->setObjectName(QStringLiteral("recallTitle"));
  bar->addWidget(title_, 1);
  actions_ = new QHBoxLayout;
  actions_->setSpacing(4);
  bar->addLayout(actions_);
  outer->addLayout(bar);

  scroll_ = new RwScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFocusPolicy(Qt::NoFocus);  // no Tab stop of its own: Tab scrolls to each control
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ui::styleThinScrollBar(scroll_->verticalScrollBar());
  scroll_->viewport()->setAutoFillBackground(false);
  columnWidget_ = new QWidget;
  columnWidget_->setObjectName(QStringLiteral("recallColumn"));
  columnWidget_->setAttribute(Qt::WA_TranslucentBackground);
  column_ = new QVBoxLayout(columnWidget_);
  column_->setContentsMargins(20, 8, 20, 8);
  column_->setSpacing(12);
  auto* box = new ui::MaxWidthBox(columnWidget_, kRecallContentWidth);
  box->setAttribute(Qt::WA_TranslucentBackground);
  scroll_->setWidget(box);
  box->setAutoFillBackground(false);  // setWidget turns it on: the page's gradient shows through
  outer->addWidget(scroll_, 1);
  // The viewport paints its own copy of the gradient, so it gets its own repaint on a theme change
  // beside the one connected for the page.
  connect(&ui::ThemeNotifier::instance(), &ui::ThemeNotifier::themeChanged, scroll_->viewport(), qOverload<>(&QWidget::update));
}

// raise is the gap in pixels between the button and the page's bottom edge. It is stored before
// placeFloating, which reads it. The button lies outside the layouts, so resizeEvent has to place
// it again, and raise() keeps it above the scroll area.
ui::FlatButton* RecallPage::addFloatingButton(int raise, const QString& objectName) {
  floating_ = new ui::FlatButton(QStringLiteral("+"), this);
  floating_->setObjectName(objectName);
  floating_->setAccessibleName(QStringLiteral("Add"));
  floating_->setFill(ui::currentTheme().accent);
  floating_->setTextColor(Qt::black);
  floating_->setTextFont(recallFont(28, 500));
  floating_->setCornerRadius(28);
  floating_->setPadding(0, 0);
  floating_->setFixedSize(56, 56);
  ui::markFloating(floating_);  // Tab brings a row out from under it
  floatingRaise_ = raise;
  placeFloating();
  floating_->raise();
  return floating_;
}

// Widgets are hidden at once but deleted later, because a refill may be started by a signal from
// one of the very rows being removed. Layout items are not owned by anyone after takeAt, so each
// is deleted here; stretches, such as those from addEmptyText, have no widget and need nothing
// more.
void RecallPage::clearColumn() {
  while (QLayoutItem* item = column_->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater(), w->hide();
    delete item;
  }
}

// New widgets join the end of the tab order, so rows added after the button would come behind it.
// Call this once the column has been refilled; a page without a floating button is left alone.
void RecallPage::placeFloatingLast() {
  if (floating_) ui::placeLastInTabOrder(floating_);
}

// Keeps 24 pixels to the right edge. On a page of 400 by 800 with a 56 pixel button and a raise of
// 24, the button goes to (320, 720).
void RecallPage::placeFloating() {
  if (floating_) floating_->move(width() - floating_->width() - 24, height() - floating_->height() - floatingRaise_);
}

void RecallPage::resizeEvent(QResizeEvent*) { placeFloating(); }

void RecallPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), rwPageGradient(rect()));
}

void RecallPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(border_, 1));
  p.setBrush(fill_);
  // The half pixel inset centres the 1 pixel border on whole pixels; on the bare rectangle half of
  // the line would fall outside the widget and be clipped.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
}

// ---- badge and tile --------------------------------------------------------------

DueBadge::DueBadge(int count, QWidget* parent) : QWidget(parent), count_(count) {
  setObjectName(QStringLiteral("dueBadge"));
  setFixedSize(sizeHint());
  // The count is painted, not held in a label, so assistive tools learn it from this name: 0 gives
  // "Nothing due" and 3 gives "3 Due". The limit of 1 has to match the one in paintEvent.
  setAccessibleName(count < 1 ? QStringLiteral("Nothing due") : QStringLiteral("%1 Due").arg(count));
}

void DueBadge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (count_ < 1) {
    ui::paintIcon(p, ui::Icon::Check, QRectF(width() / 2.0 - 12, height() / 2.0 - 12, 24, 24), kRecallGreen);
    return;
  }
  p.setPen(kRecallRed);
  p.setFont(recallFont(18, 700));
  // The number sits on the bottom of the upper 24 pixels and the word hangs from the top of the 14
  // below, so the two lines stay close together whatever the height of their glyphs.
  p.drawText(QRectF(0, 0, width(), 24), Qt::AlignHCenter | Qt::AlignBottom, QString::number(count_));
  p.setFont(recallFont(10, 600));
  p.drawText(QRectF(0, 24, width(), 14), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Due"));
}

RecallTile::RecallTile(RecallIcon icon, const QColor& iconColor, const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent), titleText_(title), subtitleText_(subtitle) {
  setCursor(Qt::PointingHandCursor);
  // Makes Qt repaint the tile when the pointer enters or leaves; paintEvent chooses its fill by
  // underMouse() and would otherwise keep the old one.
  setAttribute(Qt::WA_Hover);
  // Keyboard activation emits the same signal as a mouse release, so whoever connects to clicked
  // serves both.
  ui::makeKeyActivatable(this, [this] { Q_EMIT clicked(); });
  setAccessibleName(subtitle.isEmpty() ? title : title + QStringLiteral(", ") + subtitle);
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(16, 12, 12, 12);
  row_->setSpacing(14);
  auto* glyph = new QLabel(this);
  glyph->setPixmap(recallIcon(icon, iconColor, 26).pixmap(26, 26));
  glyph->setStyleSheet(QStringLiteral("background: transparent;"));
  row_->addWidget(glyph);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* name = plainLabel(title, recallFont(16, 600), Qt::white, this);
  name->setObjectName(QStringLiteral("tileTitle"));
  texts->addWidget(name);
  // An empty subtitle adds no label at all, leaving the title vertically centred in a one-line
  // tile, as folderRow relies on.
  if (!subtitle.isEmpty()) {
    auto* second = plainLabel(subtitle, recallFont(12, 400), QColor(255, 255, 255, 140), this);
    second->setObjectName(QStringLiteral("tileSubtitle"));
    texts->addWidget(second);
  }
  row_->addLayout(texts, 1);
}

// Takes the widget over as a child, so parentless widgets may be passed. They line up from left to
// right in call order, pushed to the right edge by the stretch on the text column.
void RecallTile::addTrailing(QWidget* widget) {
  widget->setParent(this);
  row_->addWidget(widget);
}

void RecallTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Frosted: the page behind is a smooth gradient, so a translucent light fill
  // over it reads as the blurred glass without sampling the backdrop.
  p.setPen(QPen(QColor(255, 255, 255, 28), 1));
  p.setBrush(underMouse() ? QColor(255, 255, 255, 30) : QColor(255, 255, 255, 18));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

void RecallTile::mouseReleaseEvent(QMouseEvent* e) {
  // The position is checked because Qt keeps sending mouse events to the pressed widget: dragging
  // off the tile before letting go cancels the click.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) Q_EMIT clicked();
}

// ---- following the provider -------------------------------------------------------

RecallFollower::RecallFollower(QWidget* screen, RecallProvider& recall, std::function<void()> update)
    : QObject(screen), screen_(screen), update_(std::move(update)) {
  // The follower is a child of the screen, so it ends with the screen and the callback is not run
  // after that. Nothing is called here at construction; the screen has to do its first build
  // itself.
  screen->installEventFilter(this);
  connect(&recall, &RecallProvider::changed, this, &RecallFollower::onChanged);
}

void RecallFollower::onChanged() {
  // A page above this one (a review, an editor) keeps it hidden; so does another rail page.
  if (!screen_->isVisible()) {
    // Any number of changes while hidden collapse into this one flag, and the next Show event pays
    // for them with a single update.
    stale_ = true;
    return;
  }
  stale_ = false;
  update_();
}

// Joins what the rows show into one string, so comparing two keys tells whether a rebuild would
// change anything. The last-reviewed text is included as formatted for now, so a key can change
// through the passing of time alone. Anything newly shown in a row has to be added here too, or a
// change to it would go unnoticed.
QString recallRowsKey(const RecallProvider& recall, const QDateTime& now) {
  QString key;
  key.reserve(int(recall.folders().size() + recall.decks().size()) * 80);
  // Separators keep neighbouring fields apart: without them "ab" followed by "c" and "a" followed
  // by "bc" would give the same key. A different character marks the end of the folders.
  const QChar sep(0x1F);
  for (const DeckFolder& f : recall.folders()) key += f.id + sep + f.name + sep + f.parentId.value_or(QString()) + sep;
  key += QChar(0x1E);
  for (const Deck& d : recall.decks())
    key += d.id + sep + d.name + sep + d.folderId.value_or(QString()) + sep + formatLastReviewed(d.lastReviewed, now) + sep +
           QString::number(recall.dueCount(d.id)) + sep;
  return key;
}

bool RecallFollower::eventFilter(QObject* watched, QEvent* event) {
  // The filter runs before the screen handles its own Show event, so fresh rows are in place
  // before the first paint. The flag is cleared ahead of the update, so a Show raised during it
  // cannot start it again. The event is passed on, not consumed.
  if (watched == screen_ && event->type() == QEvent::Show && stale_) {
    stale_ = false;
    update_();
  }
  return QObject::eventFilter(watched, event);
}

namespace {
QLabel* rwChevron() {
  auto* chevron = new QLabel;
  chevron->setPixmap(recallIcon(RecallIcon::Chevron, QColor(255, 255, 255, 120), 20).pixmap(20, 20));
  chevron->setStyleSheet(QStringLiteral("background: transparent;"));
  return chevron;
}
}  // namespace

// now comes from the caller so that all rows of one build, and the key from recallRowsKey, can be
// formatted against the same moment. The deck's id is kept as a property, which identifies the row
// even when two decks share a name.
RecallTile* deckRow(const Deck& deck, int due, const QDateTime& now, const QString& objectName, QWidget* parent) {
  auto* tile = new RecallTile(RecallIcon::Deck, QColor(0x90, 0xCA, 0xF9), deck.name,
                              QStringLiteral("Last reviewed: ") + formatLastReviewed(deck.lastReviewed, now), parent);
  tile->setObjectName(objectName);
  tile->setProperty("deckId", deck.id);
  tile->addTrailing(new DueBadge(due));
  tile->addTrailing(rwChevron());
  return tile;
}

RecallTile* folderRow(const DeckFolder& folder, int due, bool chevron, const QString& objectName, QWidget* parent) {
  auto* tile = new RecallTile(RecallIcon::Folder, kRecallAmber, folder.name, QString(), parent);
  tile->setObjectName(objectName);
  tile->setProperty("folderId", folder.id);
  tile->addTrailing(new DueBadge(due));
  if (chevron) tile->addTrailing(rwChevron());
  return tile;
}

void addEmptyText(QVBoxLayout* column, const QString& text, const QString& objectName, QWidget* parent) {
  // The equal stretches above and below centre the text in the free height of the column.
  column->addStretch(1);
  auto* empty = plainLabel(text, recallFont(15, 400), QColor(255, 255, 255, 150), parent);
  empty->setObjectName(objectName);
  empty->setAlignment(Qt::AlignCenter);
  empty->setWordWrap(true);
  column->addWidget(empty);
  column->addStretch(1);
}

namespace {

// Fades the widget in and draws it lifted by (1 - progress) × 20 pixels.
class RecallEntranceEffect : public QGraphicsEffect {
 public:
  explicit RecallEntranceEffect(QObject* parent) : QGraphicsEffect(parent) {}
  void setProgress(qreal v) {
    progress_ = v;
    update();
  }

 protected:
  // Adds 20 pixels below, because at progress 0 the tile is drawn that far down. Without the extra
  // room the shifted part would lie outside the area that Qt repaints for the effect.
  QRectF boundingRectFor(const QRectF& rect) const override { return rect.adjusted(0, 0, 0, 20); }
  void draw(QPainter* p) override {
    QPoint offset;
    const QPixmap pm = sourcePixmap(Qt::LogicalCoordinates, &offset);
    p->save();
    p->setOpacity(progress_);
    // Progress serves as both opacity and position: at 0.25 the tile is a quarter opaque and 15
    // pixels below its place, and at 1 it is fully opaque and in place.
    p->drawPixmap(offset + QPointF(0, (1 - progress_) * 20), pm);
    p->restore();
  }

 private:
  qreal progress_ = 0;
};

}  // namespace

// The set belongs to the caller and has to outlive the tiles: a rebuild makes new widgets for the
// same ids, and those already in the set appear at once instead of fading in again. The id is
// entered when the animation starts, so a rebuild halfway through does not replay it.
void tileEntrance(QWidget* tile, const QString& id, QSet<QString>& shown) {
  if (shown.contains(id)) return;
  shown.insert(id);
  auto* effect = new RecallEntranceEffect(tile);
  tile->setGraphicsEffect(effect);
  auto* anim = new QVariantAnimation(tile);
  anim->setDuration(600);
  anim->setStartValue(0.0);
  anim->setEndValue(1.0);
  anim->setEasingCurve(ui::cubicBezier(0.215, 0.61, 0.355, 1.0));
  QObject::connect(anim, &QVariantAnimation::valueChanged, effect, [effect](const QVariant& v) { effect->setProgress(v.toDouble()); });
  QPointer<QWidget> t(tile);
  QObject::connect(anim, &QVariantAnimation::finished, tile, [t] {
    // Setting no effect deletes the old one, and with it the connection that feeds it progress. It
    // also spares the tile the detour through a pixmap on each paint.
    if (t) t->setGraphicsEffect(nullptr);  // drawn directly from then on
  });
  anim->start(QAbstractAnimation::DeleteWhenStopped);
}

QLabel* sectionTitle(const QString& text, bool caption, QWidget* parent) {
  auto* l = caption ? plainLabel(text, recallFont(11, 800, 1.2), QColor(255, 255, 255, 97), parent)
                    : plainLabel(text, recallFont(18, 700), Qt::white, parent);
  l->setObjectName(QStringLiteral("sectionTitle"));
  l->setContentsMargins(4, caption ? 12 : 8, 0, 0);
  return l;
}

// ---- sheets ----------------------------------------------------------------------

SheetPanel::SheetPanel(const QString& heading, const QString& objectName, bool dragHandle, QWidget* parent) : QWidget(parent) {
  setObjectName(objectName);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(20, dragHandle ? 10 : 20, 20, 20);
  col->setSpacing(10);
  if (dragHandle) {
    auto* handle = new QWidget(this);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background: rgba(255,255,255,60); border-radius: 2px;"));
    col->addWidget(handle, 0, Qt::AlignHCenter);
    col->addSpacing(6);
  }
  if (!heading.isEmpty()) {
    auto* h = plainLabel(heading, recallFont(20, 700), Qt::white, this);
    h->setObjectName(QStringLiteral("sheetHeading"));
    col->addWidget(h);
  }
  body_ = new QVBoxLayout;
  body_->setSpacing(8);
  col->addLayout(body_);
}

// Clicking a row closes the sheet even when action is empty. An empty objectName leaves the row
// unnamed.
RecallTile* SheetPanel::addRow(RecallIcon icon, const QColor& iconColor, const QString& title, const QString& description,
                               std::function<void()> action, const QString& objectName) {
  auto* row = new RecallTile(icon, iconColor, title, description, this);
  if (!objectName.isEmpty()) row->setObjectName(objectName);
  connect(row, &RecallTile::clicked, this, [this, action = std::move(action)] {
    // Close first: the action may open a dialog or another sheet.
    ui::closeEnclosingLayer(this);
    if (action) action();
  });
  body_->addWidget(row);
  return row;
}

void SheetPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  const QRectF r = rect();
  // The shape is 24 pixels taller than the panel, equal to the radius: on a panel 300 high the
  // lower curves run from y = 300 to 324, outside the widget, and the bottom edge stays square.
  path.addRoundedRect(r.adjusted(0, 0, 0, 24), 24, 24);  // only the top corners show
  p.fillPath(path, kRecallSheet);
}

// Owns the panel from the call on: if no layer opens it is deleted at once, so callers should set
// it up beforehand and not touch it afterwards.
void showRecallSheet(QWidget* context, SheetPanel* panel) {
  if (!ui::showBottomSheet(context, panel)) delete panel;
}

// ---- prompts ---------------------------------------------------------------------

TextPromptDialog::TextPromptDialog(const QString& title, const QString& hint, const QString& initial, const QString& confirmLabel,
                                   std::function<bool(const QString& text)> accept, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("textPromptDialog"));
  setMaximumWidth(420);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(24, 22, 24, 18);
  col->setSpacing(16);
  auto* heading = plainLabel(title, recallFont(20, 700), Qt::white, this);
  heading->setObjectName(QStringLiteral("dialogTitle"));
  col->addWidget(heading);
  field_ = new QLineEdit(initial, this);
  field_->setObjectName(QStringLiteral("promptField"));
  field_->setPlaceholderText(hint);
  field_->setFont(recallFont(15, 400));
  field_->setStyleSheet(QStringLiteral("QLineEdit { color: white; background: rgba(255,255,255,18); border: 1px solid"
                                       " rgba(255,255,255,40); border-radius: 10px; padding: 10px 12px; }"
                                       " QLineEdit:focus { border-color: rgba(255,255,255,110); }"));
  col->addWidget(field_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  cancel_ = new ui::FlatButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("promptCancel"));
  cancel_->setFill(Qt::transparent);
  cancel_->setPadding(10, 16);
  connect(cancel_, &ui::FlatButton::clicked, this, [this] { ui::closeEnclosingLayer(this); });
  buttons->addWidget(cancel_);
  confirm_ = new ui::FlatButton(confirmLabel, this);
  confirm_->setObjectName(QStringLiteral("promptConfirm"));
  confirm_->setFill(ui::currentTheme().accent);
  confirm_->setTextColor(Qt::black);
  confirm_->setPadding(10, 20);
  // The button and the Enter key share this step. accept runs while the dialog is still open and
  // decides its fate: false leaves it there with the text kept, true closes the layer with the
  // result true.
  auto run = [this, accept = std::move(accept)] {
    if (accept(field_->text())) ui::closeEnclosingLayer(this, true);
  };
  connect(confirm_, &ui::FlatButton::clicked, this, run);
  connect(field_, &QLineEdit::returnPressed, this, run);
  buttons->addWidget(confirm_);
  col->addLayout(buttons);
}

void TextPromptDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kRecallSheet);
  p.drawRoundedRect(rect(), 20, 20);
}

void showTextPrompt(QWidget* context, TextPromptDialog* dialog) {
  if (!ui::showDialog(context, dialog)) {
    delete dialog;
    return;
  }
  // Focus is set only once the dialog is in its layer. With the whole text selected, typing
  // replaces the initial value and an arrow key keeps it.
  dialog->field()->setFocus();
  dialog->field()->selectAll();
}

TextPromptDialog* showNameDialog(QWidget* context, const QString& title, const QString& initial, bool renaming,
                                 std::function<void(const QString& name)> onName) {
  auto* dialog = new TextPromptDialog(title, QStringLiteral("Name"), initial,
                                      renaming ? QStringLiteral("Save") : QStringLiteral("Create"),
                                      [onName = std::move(onName)](const QString& text) {
                                        // " Biology " is passed on as "Biology", while a name of
                                        // blanks alone trims to nothing, returns false and so
                                        // keeps the dialog open without calling onName.
                                        const QString name = text.trimmed();
                                        if (name.isEmpty()) return false;
                                        onName(name);
                                        return true;
                                      });
  dialog->setObjectName(QStringLiteral("nameDialog"));
  // showTextPrompt deletes the dialog when no layer opens; the QPointer then turns null, so the
  // caller gets null instead of a dangling pointer.
  QPointer<TextPromptDialog> shown(dialog);
  showTextPrompt(context, dialog);
  return shown;
}

// Both buttons merely close the layer with a result, and the decision is taken in one place, when
// the layer reports that it has closed. The deletion therefore starts after the dialog has been
// answered, not from inside the button's own click handler.
void confirmDelete(QWidget* context, const QString& title, const QString& message, std::function<void()> onConfirmed) {
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("confirmDeleteDialog"));
  panel->setMaximumWidth(420);
  panel->setStyleSheet(QStringLiteral("#confirmDeleteDialog { background: #161622; border-radius: 20px; }"));
  panel->setAttribute(Qt::WA_StyledBackground);
  auto* col = new QVBoxLayout(panel);
  col->setContentsMargins(24, 22, 24, 18);
  col->setSpacing(12);
  col->addWidget(plainLabel(title, recallFont(20, 700), Qt::white, panel));
  auto* text = plainLabel(message, recallFont(14, 400), QColor(255, 255, 255, 200), panel);
  text->setObjectName(QStringLiteral("confirmMessage"));
  text->setWordWrap(true);
  col->addWidget(text);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new ui::FlatButton(QStringLiteral("Cancel"), panel);
  cancel->setObjectName(QStringLiteral("confirmCancel"));
  cancel->setFill(Qt::transparent);
  cancel->setPadding(10, 16);
  buttons->addWidget(cancel);
  auto* del = new ui::FlatButton(QStringLiteral("Delete"), panel);
  del->setObjectName(QStringLiteral("confirmDelete"));
  del->setFill(Qt::transparent);
  del->setTextColor(kRecallRed);
  del->setPadding(10, 16);
  buttons->addWidget(del);
  col->addLayout(buttons);
  QObject::connect(cancel, &ui::FlatButton::clicked, panel, [panel] { ui::closeEnclosingLayer(panel, false); });
  QObject::connect(del, &ui::FlatButton::clicked, panel, [panel] { ui::closeEnclosingLayer(panel, true); });
  ui::ModalLayer* layer = ui::showDialog(context, panel);
  if (!layer) {
    delete panel;
    return;
  }
  QObject::connect(layer, &ui::ModalLayer::closed, layer, [onConfirmed = std::move(onConfirmed)](const QVariant& result) {
    // A layer closed without a value delivers an empty QVariant, which converts to false, so only
    // the Delete button's explicit true leads to the callback.
    if (result.toBool() && onConfirmed) onConfirmed();
  });
}

// Runs a change from a user action and stops a std::exception from escaping into Qt's event loop,
// which does not support exceptions passing through. The failure is logged and reported under the
// given name: "Rename" yields "Rename failed". The caller gets no sign of it, so steps that depend
// on success belong inside change, after the call that may throw.
void runRecallChange(const QString& what, const std::function<void()>& change) {
  try {
    change();
  } catch (const std::exception& e) {
    debugError(what + QStringLiteral(" failed: "), e);
    reportError(e, QString(), what + QStringLiteral(" failed"));
  }
}

}  // namespace orv::flashcards
