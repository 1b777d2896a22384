/*
 * Asks what a pause was spent on and logs it as a break under one tag, with a second dialog to add
 * and remove custom tags. Both dialogs work on the same BreaksProvider and rebuild their tags on
 * its changed signal, so an edit made in the editor shows up in the chips of the dialog that
 * opened it. Save, No Tag and the closing of the layer all end in logAndClose(), which lets only
 * the first of them log. Use showBreakLogDialog() to open the dialog, as it makes the connection
 * that logs a break when the layer closes without a button.
 */
#include "timer/ui/BreakLogDialog.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/ui/Icons.h"
#include "common/ui/Overlay.h"
#include "studylog/BreaksProvider.h"

namespace orv {

namespace {

const QColor kPanel(0x161622);

// Opens its own painter on w, so it may only be called from w's paintEvent(). The half-pixel inset
// puts the 1 px outline on whole pixels and keeps it inside the widget. Both dialogs set a
// translucent background, which leaves the area outside the rounded corners clear.
void paintPanel(QWidget* w) {
  QPainter p(w);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(255, 255, 255, 20), 1));
  p.setBrush(kPanel);
  p.drawRoundedRect(QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

// Plain text is forced because custom tags typed by the user are shown through this label too; by
// default QLabel would render text that looks like markup.
QLabel* breakLogLabel(const QString& text, const QString& style, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  l->setStyleSheet(style);
  return l;
}

// Lays out its items left to right, wrapping into rows.
class FlowLayout : public QLayout {
 public:
  // The margins are zeroed because arrange() works on the full rectangle and takes no margins into
  // account.
  explicit FlowLayout(QWidget* parent, int spacing) : QLayout(parent), gap_(spacing) { setContentsMargins(0, 0, 0, 0); }
  // QLayout leaves its items to the subclass, so they are deleted here. Widgets belong to their
  // parent and are not deleted along with their items.
  ~FlowLayout() override {
    while (auto* i = takeAt(0)) delete i;
  }
  void addItem(QLayoutItem* item) override { items_.append(item); }
  int count() const override { return int(items_.size()); }
  // value() gives null for an index out of range, which is how Qt's code that walks a layout finds
  // its end.
  QLayoutItem* itemAt(int i) const override { return items_.value(i); }
  // Null past the end is part of the contract: the destructor and rebuildChips() both empty the
  // layout by taking item 0 until null comes back.
  QLayoutItem* takeAt(int i) override { return i >= 0 && i < items_.size() ? items_.takeAt(i) : nullptr; }
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  // A dry run of arrange(): the height passed in is irrelevant, as rows are broken by width alone,
  // and no item is moved.
  int heightForWidth(int w) const override { return arrange(QRect(0, 0, w, 0), false); }
  QSize sizeHint() const override { return minimumSize(); }
  // Just the largest single item, so the layout can shrink to one chip per row. The height needed
  // for all rows depends on the width and comes from heightForWidth().
  QSize minimumSize() const override {
    QSize s;
    for (auto* i : items_) s = s.expandedTo(i->minimumSize());
    return s;
  }
  void setGeometry(const QRect& r) override {
    QLayout::setGeometry(r);
    arrange(r, true);
  }

 private:
  // Measures and places with the same code, so the height reported always matches the rows drawn.
  // With width 100, gap 8 and chips 60 and 40 wide, both 32 high, the second would start at 68 and
  // end at 108, so it moves to x 0, y 40, and the result is 72.
  int arrange(const QRect& r, bool apply) const {
    int x = r.x(), y = r.y(), rowH = 0;
    for (auto* i : items_) {
      const QSize s = i->sizeHint();
      // QRect::right() is x + width - 1, hence the + 1: an item that fits exactly stays in the
      // row. The second condition keeps an item wider than the whole row where it is if it is the
      // first, instead of leaving an empty row above it.
      if (x + s.width() > r.right() + 1 && x > r.x()) {
        x = r.x();
        y += rowH + gap_;
        rowH = 0;
      }
      if (apply) i->setGeometry(QRect(QPoint(x, y), s));
      x += s.width() + gap_;
      rowH = std::max(rowH, s.height());
    }
    return y + rowH - r.y();
  }
  QList<QLayoutItem*> items_;
  int gap_;
};

// A selectable tag chip.
class TagChip : public QAbstractButton {
 public:
  // The object name is what selectTag() searches for, and the text is what it compares, so both
  // have to stay as set here.
  TagChip(const QString& tag, bool selected, QWidget* parent) : QAbstractButton(parent) {
    setText(tag);
    setObjectName(QStringLiteral("tagChip"));
    setCheckable(true);
    setChecked(selected);
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::Medium);
    setFont(f);
  }
  // Allows 14 px on either side of the text. The height of 32 goes with the corner radius of 16 in
  // paintEvent(), which gives fully round ends.
  QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 28, 32}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = palette().highlight().color();
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(isChecked() ? accent : QColor(255, 255, 255, 31), 1));
    p.setBrush(isChecked() ? QColor(accent.red(), accent.green(), accent.blue(), 64) : QColor(255, 255, 255, 20));
    p.drawRoundedRect(r, 16, 16);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, text());  // plain text
  }
};

// A small painted button (edit pencil, add, delete).
class BreakGlyphButton : public QAbstractButton {
 public:
  enum class Kind { Edit, Add, Delete };
  BreakGlyphButton(Kind kind, const QString& tip, QWidget* parent) : QAbstractButton(parent), kind_(kind) {
    setToolTip(tip);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(32, 32);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(255, 255, 255, 20));
      p.drawEllipse(rect());
    }
    const QColor c = kind_ == Kind::Delete ? QColor(0xFF5252) : QColor(Qt::white);
    p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Leaves a 14 by 14 box in the middle of the 32 px button, and the glyphs are laid out from
    // its edges.
    const QRectF b = QRectF(rect()).adjusted(9, 9, -9, -9);
    switch (kind_) {
      // A slanted bar from the lower left corner to the upper right, its ends cut 3.5 px along the
      // box's sides; the lower left corner itself is kept as the pencil's point.
      case Kind::Edit: {
        QPainterPath pen;
        pen.moveTo(b.bottomLeft());
        pen.lineTo(b.left(), b.bottom() - 3.5);
        pen.lineTo(b.right() - 3.5, b.top());
        pen.lineTo(b.right(), b.top() + 3.5);
        pen.lineTo(b.left() + 3.5, b.bottom());
        pen.closeSubpath();
        p.drawPath(pen);
        break;
      }
      case Kind::Add:
        p.drawLine(QPointF(b.center().x(), b.top()), QPointF(b.center().x(), b.bottom()));
        p.drawLine(QPointF(b.left(), b.center().y()), QPointF(b.right(), b.center().y()));
        break;
      case Kind::Delete:
        ui::paintIcon(p, ui::Icon::Close, b.adjusted(-2, -2, 2, 2), c);
        break;
    }
  }

 private:
  Kind kind_;
};

QPushButton* actionButton(const QString& text, bool filled, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setCursor(Qt::PointingHandCursor);
  b->setMinimumHeight(38);
  b->setStyleSheet(filled ? QStringLiteral("QPushButton { background: palette(highlight); color: black; border: none;"
                                           " border-radius: 10px; padding: 0 20px; font-weight: 600; }")
                          : QStringLiteral("QPushButton { background: transparent; color: rgba(255,255,255,179);"
                                           " border: none; padding: 0 14px; font-weight: 600; }"));
  return b;
}

}  // namespace

// ---- break dialog ----

QString BreakLogDialog::intervalText(qint64 gapSeconds) {
  return QStringLiteral("Time interval: ") + QString::number(gapSeconds / 60) + QStringLiteral(" minutes");
}

// The gap is kept in seconds for the log, while the text shows minutes. dayKey is stored and
// called only when the break is logged, so it must stay callable as long as the dialog is open.
// breaks is held by reference and has to outlive the dialog.
BreakLogDialog::BreakLogDialog(BreaksProvider& breaks, qint64 gapSeconds, std::function<QString()> dayKey,
                               QWidget* parent)
    : QWidget(parent), breaks_(breaks), gap_(gapSeconds), dayKey_(std::move(dayKey)) {
  setObjectName(QStringLiteral("BreakLogDialog"));
  setAttribute(Qt::WA_TranslucentBackground);
  setMaximumWidth(420);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(24, 20, 24, 16);
  v->setSpacing(12);

  auto* titleRow = new QHBoxLayout;
  titleRow->addWidget(
      breakLogLabel(QStringLiteral("Break Log"), QStringLiteral("color: white; font-size: 20px; font-weight: 700;"), this),
      1);
  auto* edit = new BreakGlyphButton(BreakGlyphButton::Kind::Edit, QStringLiteral("Edit tags"), this);
  edit->setObjectName(QStringLiteral("editTags"));
  connect(edit, &QAbstractButton::clicked, this, &BreakLogDialog::openTagEditor);
  titleRow->addWidget(edit);
  v->addLayout(titleRow);

  v->addWidget(breakLogLabel(intervalText(gapSeconds), QStringLiteral("color: rgba(255,255,255,179); font-size: 14px;"), this));

  chips_ = new QWidget(this);
  // Given its parent in the constructor, the layout installs itself on chips_ and is owned by it;
  // rebuildChips() gets it back through layout().
  new FlowLayout(chips_, 8);
  v->addWidget(chips_);

  auto* actions = new QHBoxLayout;
  actions->addStretch();
  auto* noTag = actionButton(QStringLiteral("No Tag"), false, this);
  noTag->setObjectName(QStringLiteral("noTag"));
  auto* save = actionButton(QStringLiteral("Save"), true, this);
  save->setObjectName(QStringLiteral("save"));
  // Passes the fixed tag "Others" and ignores a chip that may be selected; showBreakLogDialog()
  // uses the same tag when the layer closes by itself.
  connect(noTag, &QPushButton::clicked, this, [this] { logAndClose(QStringLiteral("Others")); });
  connect(save, &QPushButton::clicked, this, [this] { logAndClose(selected_); });
  actions->addWidget(noTag);
  actions->addWidget(save);
  v->addSpacing(4);
  v->addLayout(actions);

  connect(&breaks_, &BreaksProvider::changed, this, &BreakLogDialog::rebuildChips);
  rebuildChips();
}

BreakLogDialog::~BreakLogDialog() = default;

void BreakLogDialog::paintEvent(QPaintEvent*) { paintPanel(this); }

// A click has already toggled the checkable chip by the time this runs. Setting the state of each
// chip from selected_ clears the former choice and also turns a chip back on when it was clicked
// while selected, so a click can't deselect.
void BreakLogDialog::selectTag(const QString& tag) {
  selected_ = tag;
  // Every chip with this text is drawn selected (a custom tag may repeat a built-in one).
  for (auto* chip : chips_->findChildren<QAbstractButton*>(QStringLiteral("tagChip")))
    chip->setChecked(chip->text() == selected_);
}

// Replaces all chips, at first and after each change of the tags. selected_ is left alone and
// compared with each new chip, so a choice made before the tag editor was opened is still marked
// afterwards.
void BreakLogDialog::rebuildChips() {
  auto* flow = chips_->layout();
  while (auto* item = flow->takeAt(0)) {
    if (auto* w = item->widget()) {
      // deleteLater() keeps the old chip among the children of chips_ until the event loop runs.
      // Without its name selectTag() no longer finds it, and hiding it keeps it from showing under
      // the new chips.
      w->setObjectName(QString());
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  QStringList tags = BreaksProvider::builtInTags();
  tags += breaks_.customTags();
  for (const QString& tag : tags) {
    auto* chip = new TagChip(tag, tag == selected_, chips_);
    // Copies tag into the slot, since the loop's reference and the list behind it are gone when
    // the chip is clicked.
    connect(chip, &QAbstractButton::clicked, this, [this, tag] { selectTag(tag); });
    flow->addWidget(chip);
  }
  // The number of rows may have changed, so both the chip area and the dialog announce that their
  // size needs to be worked out again.
  chips_->updateGeometry();
  updateGeometry();
}

// Logs at most once. The flag has to be set before the layer is closed, because closing it leads
// to the closed signal, whose slot calls this again with "Others"; without the flag a saved tag
// would be followed by a second break.
void BreakLogDialog::logAndClose(const QString& tag) {
  if (logged_) return;
  logged_ = true;
  // The day is asked for now, not when the dialog opened, so a dialog left open past a change of
  // day logs under the key that holds at this moment. Without a callback the key is an empty
  // string.
  breaks_.addBreak(dayKey_ ? dayKey_() : QString(), gap_, tag);  // not awaited
  ui::closeEnclosingLayer(this, tag);
}

void BreakLogDialog::openTagEditor() {
  ui::LayerOptions options;
  options.maxWidth = 380;
  // The editor gets the same provider, so its edits come back here through the changed signal and
  // no result has to be passed on.
  ui::showDialog(this, new BreakTagEditor(breaks_), options);
}

// ---- tag editor ----

BreakTagEditor::BreakTagEditor(BreaksProvider& breaks, QWidget* parent) : QWidget(parent), breaks_(breaks) {
  setObjectName(QStringLiteral("BreakTagEditor"));
  setAttribute(Qt::WA_TranslucentBackground);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(24, 20, 24, 16);
  v->setSpacing(12);
  v->addWidget(breakLogLabel(QStringLiteral("Edit Custom Tags"),
                          QStringLiteral("color: white; font-size: 18px; font-weight: 700;"), this));

  auto* inputRow = new QHBoxLayout;
  field_ = new QLineEdit(this);
  field_->setPlaceholderText(QStringLiteral("New tag name..."));
  field_->setStyleSheet(QStringLiteral("QLineEdit { background: rgba(255,255,255,15); color: white; border: 1px solid "
                                       "rgba(255,255,255,31); border-radius: 10px; padding: 8px 10px; }"));
  auto* add = new BreakGlyphButton(BreakGlyphButton::Kind::Add, QStringLiteral("Add tag"), this);
  add->setObjectName(QStringLiteral("addTag"));
  connect(add, &QAbstractButton::clicked, this, &BreakTagEditor::addFromField);
  connect(field_, &QLineEdit::returnPressed, this, &BreakTagEditor::addFromField);
  inputRow->addWidget(field_, 1);
  inputRow->addWidget(add);
  v->addLayout(inputRow);

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setMaximumHeight(200);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, #tagRows { background: transparent; }"));
  auto* rows = new QWidget;
  // The name ties the widget to the #tagRows rule in the style sheet above, which keeps its
  // background transparent so that the panel shows through.
  rows->setObjectName(QStringLiteral("tagRows"));
  list_ = new QVBoxLayout(rows);
  list_->setContentsMargins(0, 0, 0, 0);
  list_->setSpacing(2);
  // The scroll area takes ownership of rows, which is why it was created without a parent.
  scroll->setWidget(rows);
  v->addWidget(scroll);

  auto* actions = new QHBoxLayout;
  actions->addStretch();
  auto* done = actionButton(QStringLiteral("Done"), true, this);
  connect(done, &QPushButton::clicked, this, [this] { ui::closeEnclosingLayer(this); });
  actions->addWidget(done);
  v->addLayout(actions);

  connect(&breaks_, &BreaksProvider::changed, this, &BreakTagEditor::rebuildList);
  rebuildList();
}

void BreakTagEditor::paintEvent(QPaintEvent*) { paintPanel(this); }

// Reached from the add button and from the Return key. Surrounding spaces are dropped, so " Walk "
// is added as "Walk"; a blank entry adds nothing and leaves the field as it is.
void BreakTagEditor::addFromField() {
  const QString tag = field_->text().trimmed();
  if (tag.isEmpty()) return;
  breaks_.addCustomTag(tag);  // not awaited
  field_->clear();
}

// Empties and refills the list on each change. The trailing stretch is an item without a widget,
// so it is taken out and deleted with the rest and has to be added again at the end.
void BreakTagEditor::rebuildList() {
  while (auto* item = list_->takeAt(0)) {
    if (auto* w = item->widget()) {
      w->hide();
      // Deleted later rather than at once: the change may have been started by the Delete button
      // in this very row, whose click handler could still be running.
      w->deleteLater();
    }
    delete item;
  }
  for (const QString& tag : breaks_.customTags()) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(4, 0, 0, 0);
    h->addWidget(breakLogLabel(tag, QStringLiteral("color: white; font-size: 14px;"), row), 1);
    auto* del = new BreakGlyphButton(BreakGlyphButton::Kind::Delete, QStringLiteral("Delete"), row);
    // Captures the tag's text, not its row number, so the button removes the right tag however the
    // list has changed since the row was built.
    connect(del, &QAbstractButton::clicked, this, [this, tag] { breaks_.removeCustomTag(tag); });
    h->addWidget(del);
    list_->addWidget(row);
  }
  // Takes up the spare height below the rows; without it a few tags would be spread over the whole
  // area instead of staying at the top.
  list_->addStretch();
}

// ---- opening ----

BreakLogDialog* showBreakLogDialog(QWidget* context, BreaksProvider& breaks, qint64 gapSeconds,
                                   std::function<QString()> dayKey) {
  auto* dialog = new BreakLogDialog(breaks, gapSeconds, std::move(dayKey));
  ui::LayerOptions options;
  // A click beside the dialog doesn't close it, so a stray click can't log the break as "Others".
  options.barrierDismissible = false;
  options.maxWidth = 420;
  ui::ModalLayer* layer = ui::showDialog(context, dialog, options);
  // Null tells the caller that no dialog was shown; in that case no break is logged from here.
  if (!layer) return nullptr;
  // Whatever closes the dialog, the break is logged (as "Others" unless a tag was saved).
  QObject::connect(layer, &ui::ModalLayer::closed, dialog, [dialog](const QVariant&) {
    dialog->logAndClose(QStringLiteral("Others"));
  });
  return dialog;
}

}  // namespace orv
