/*
 * Builds the profile's modal panels and hands what the user entered to the layer that holds them.
 * ProfileDialog's constructor makes an empty body and a button row, which the derived constructors
 * then fill; their confirm button passes the field's text to ui::closeEnclosingLayer, while Cancel
 * passes nothing. The mascot sheet works by signal instead: a pack chip stores its id and rebuilds
 * the chips and tiles, and a pose tile emits poseChosen without closing anything itself. Saving
 * the result is left to whoever opened the panel.
 */
#include "account/ui/ProfileDialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "account/ProfileEditing.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Fonts.h"
#include "common/ui/NetworkOrAssetImage.h"
#include "common/ui/Overlay.h"
#include "common/ui/Paint.h"
#include "common/ui/SystemUi.h"
#include "common/ui/Widgets.h"

namespace orv::profileui {

using ui::withAlpha;

namespace {
// Shared by the multi-line and the one-line field, hence the two selectors. The %1 takes the
// accent's name through arg(), so the string must be passed through arg() before it is used as a
// style sheet.
const QString kFieldStyle = QStringLiteral(
    "QPlainTextEdit, QLineEdit { background: rgba(255,255,255,15); color: white; border: 1px solid "
    "rgba(255,255,255,26); border-radius: 12px; padding: 8px 10px; selection-background-color: %1; }");
}  // namespace

// Stacks the heading, the body and the button row. Derived constructors rely on body() already
// having a vertical box layout and on the button row being in place.
ProfileDialog::ProfileDialog(const QString& title, QWidget* parent) : QWidget(parent), title_(title) {
  setMaximumWidth(440);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(24, 22, 16, 12);
  col->setSpacing(0);
  auto* heading = plainLabel(title, 20, 700, Qt::white, this);
  heading->setObjectName(QStringLiteral("profileDialogTitle"));
  heading->setWordWrap(true);
  col->addWidget(heading);
  col->addSpacing(16);
  body_ = new QWidget(this);
  auto* bodyCol = new QVBoxLayout(body_);
  // The outer right margin of 16 plus this 8 gives the body 24 px on the right, equal to its left
  // margin; the button row reaches 8 px further out.
  bodyCol->setContentsMargins(0, 0, 8, 0);
  bodyCol->setSpacing(0);
  col->addWidget(body_);
  col->addSpacing(12);
  buttons_ = new QHBoxLayout;
  buttons_->setSpacing(4);
  // The stretch comes first, so buttons added later gather at the right in the order of the
  // addButton calls.
  buttons_->addStretch(1);
  col->addLayout(buttons_);
}

void ProfileDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(withAlpha(Qt::white, 0.08), 1));
  p.setBrush(ui::currentTheme().dialog);
  // The half-pixel inset puts the 1 px outline on whole pixels and keeps it inside the widget.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
}

// Only styles and places the button; the caller must connect its click, otherwise pressing it does
// nothing.
ui::FlatButton* ProfileDialog::addButton(const QString& text, const QString& objectName) {
  auto* b = new ui::FlatButton(text, this);
  b->setObjectName(objectName);
  b->setFill(Qt::transparent);
  b->setTextColor(currentProfileColors().accent);
  b->setTextFont(ui::uiFont(14, 600));
  b->setPadding(10, 14);
  buttons_->addWidget(b);
  return b;
}

// The counter, when wanted, and the change handler are set up before the final setText, which
// fills in the first text and count.
LimitedTextField::LimitedTextField(const QString& text, const QString& hint, int maxChars, int lines, bool counter,
                                   QWidget* parent)
    : QWidget(parent), max_(maxChars) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(4);
  edit_ = new QPlainTextEdit(this);
  edit_->setObjectName(QStringLiteral("profileTextField"));
  edit_->setPlaceholderText(hint);
  edit_->setStyleSheet(kFieldStyle.arg(currentProfileColors().accent.name()));
  edit_->setFont(ui::uiFont(14));
  edit_->setTabChangesFocus(true);
  const int lineH = QFontMetrics(edit_->font()).lineSpacing();
  // Room for the given number of lines plus the frame. With a line spacing of 17, four lines give
  // 4 * 17 + 26 = 94 px; the style's padding and border take 18 of the 26.
  edit_->setFixedHeight(lineH * lines + 26);
  col->addWidget(edit_);
  if (counter) {
    counter_ = plainLabel(QString(), 11, 400, withAlpha(Qt::white, 0.45), this);
    counter_->setObjectName(QStringLiteral("profileTextCounter"));
    counter_->setAlignment(Qt::AlignRight);
    col->addWidget(counter_);
  }
  // Enforces the limit after the fact, since QPlainTextEdit has no maximum length of its own. With
  // a limit of 160, a paste that makes 170 is cut back to 160 from the end, wherever the paste
  // went in. The blocker keeps setPlainText from calling this handler again, and the cursor is
  // moved because setPlainText puts it at the start.
  connect(edit_, &QPlainTextEdit::textChanged, this, [this] {
    QString t = edit_->toPlainText();
    if (t.size() > max_) {
      t.truncate(max_);
      const QSignalBlocker block(edit_);
      edit_->setPlainText(t);
      edit_->moveCursor(QTextCursor::End);
    }
    if (counter_) counter_->setText(QStringLiteral("%1/%2").arg(t.size()).arg(max_));
  });
  setText(text);
}

QString LimitedTextField::text() const { return edit_->toPlainText(); }

// Cuts the text before it reaches the editor, so the handler has nothing to trim. The count is
// written here too, so it does not depend on a change signal arriving.
void LimitedTextField::setText(const QString& text) {
  edit_->setPlainText(text.left(max_));
  edit_->moveCursor(QTextCursor::End);
  if (counter_) counter_->setText(QStringLiteral("%1/%2").arg(edit_->toPlainText().size()).arg(max_));
}

// Save passes the text as it stands, so clearing the field yields an empty string as the result,
// which is different from Cancel's lack of one.
EditBioDialog::EditBioDialog(const QString& bio, QWidget* parent) : ProfileDialog(QStringLiteral("Edit Bio"), parent) {
  setObjectName(QStringLiteral("editBioDialog"));
  field_ = new LimitedTextField(bio, QStringLiteral("A little about yourself..."), kBioMaxLength, 4, true, body());
  body()->layout()->addWidget(field_);
  auto* cancel = addButton(QStringLiteral("Cancel"), QStringLiteral("profileDialogCancel"));
  auto* save = addButton(QStringLiteral("Save"), QStringLiteral("profileDialogSave"));
  connect(cancel, &ui::FlatButton::clicked, this, [this] { ui::closeEnclosingLayer(this); });
  connect(save, &ui::FlatButton::clicked, this, [this] { ui::closeEnclosingLayer(this, field_->text()); });
  // Focus waits for the next turn of the event loop, when the constructor has returned and the
  // caller could put the dialog on screen. With the editor as context, the call is dropped if the
  // editor is destroyed first.
  QTimer::singleShot(0, field_->editor(), [e = field_->editor()] { e->setFocus(); });
}

ChangeUsernameDialog::ChangeUsernameDialog(const QString& username, QWidget* parent)
    : ProfileDialog(QStringLiteral("Change Username"), parent) {
  setObjectName(QStringLiteral("changeUsernameDialog"));
  auto* note = plainLabel(
      QStringLiteral("Unique · up to 24 chars · letters, numbers, _ and . only\nChangeable up to twice per month."),
      12, 400, withAlpha(Qt::white, 0.54), body());
  note->setWordWrap(true);
  body()->layout()->addWidget(note);
  // The cast holds because ProfileDialog gives the body a QVBoxLayout; plain QLayout has no
  // addSpacing.
  static_cast<QVBoxLayout*>(body()->layout())->addSpacing(12);
  auto* row = new QWidget(body());
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(6);
  h->addWidget(plainLabel(QStringLiteral("@"), 16, 600, withAlpha(Qt::white, 0.70), row));
  field_ = new QLineEdit(username, row);
  field_->setObjectName(QStringLiteral("profileUsernameField"));
  field_->setPlaceholderText(QStringLiteral("your_username"));
  // Also shortens a longer initial name. The limit of 24 is written out in the note above and in
  // the counter below as well, so all three must change together.
  field_->setMaxLength(24);
  field_->setFont(ui::uiFont(15));
  field_->setStyleSheet(kFieldStyle.arg(currentProfileColors().accent.name()));
  h->addWidget(field_, 1);
  body()->layout()->addWidget(row);
  auto* counter = plainLabel(QString(), 11, 400, withAlpha(Qt::white, 0.45), body());
  counter->setAlignment(Qt::AlignRight);
  auto count = [counter, this] { counter->setText(QStringLiteral("%1/24").arg(field_->text().size())); };
  // Called once by hand, because textChanged does not fire for the text the field was constructed
  // with.
  count();
  connect(field_, &QLineEdit::textChanged, counter, count);
  body()->layout()->addWidget(counter);
  auto* cancel = addButton(QStringLiteral("Cancel"), QStringLiteral("profileDialogCancel"));
  auto* update = addButton(QStringLiteral("Update"), QStringLiteral("profileDialogUpdate"));
  connect(cancel, &ui::FlatButton::clicked, this, [this] { ui::closeEnclosingLayer(this); });
  connect(update, &ui::FlatButton::clicked, this, [this] { ui::closeEnclosingLayer(this, field_->text()); });
  QTimer::singleShot(0, field_, [f = field_] { f->setFocus(); });
}

ReportUserDialog::ReportUserDialog(const QString& name, QWidget* parent)
    : ProfileDialog(QStringLiteral("Report ") + name, parent) {
  setObjectName(QStringLiteral("reportUserDialog"));
  // No counter here, so counter_ stays null, but the limit of 500 still holds.
  field_ = new LimitedTextField(QString(), QStringLiteral("Why are you reporting this user?"), 500, 3, false, body());
  body()->layout()->addWidget(field_);
  auto* cancel = addButton(QStringLiteral("Cancel"), QStringLiteral("profileDialogCancel"));
  auto* report = addButton(QStringLiteral("Report"), QStringLiteral("profileDialogReport"));
  connect(cancel, &ui::FlatButton::clicked, this, [this] { ui::closeEnclosingLayer(this); });
  // Surrounding whitespace is removed, so a reason of blanks alone closes the dialog with an empty
  // string as its result.
  connect(report, &ui::FlatButton::clicked, this,
          [this] { ui::closeEnclosingLayer(this, field_->text().trimmed()); });
  QTimer::singleShot(0, field_->editor(), [e = field_->editor()] { e->setFocus(); });
}

// ---- profile mascot sheet ----

namespace {
// One pose in the grid. Its selection is fixed at construction, so showing another choice means
// building new tiles. The picture and label let mouse events through, so a click on them counts as
// a click on the tile.
class ProfilePoseTile : public Tappable {
 public:
  ProfilePoseTile(const QString& image, const QString& label, bool selected, const QColor& accent, QWidget* parent)
      : Tappable(parent), label_(label), selected_(selected), accent_(accent) {
    setObjectName(QStringLiteral("profilePoseTile"));
    setAccessibleName(label);
    setProperty("selected", selected);
    setProperty("image", image);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(6, 10, 6, 8);
    col->setSpacing(6);
    auto* img = new ui::NetworkOrAssetImage(image, 56, 56, this);
    img->setAttribute(Qt::WA_TransparentForMouseEvents);
    img->setFixedSize(56, 56);
    col->addWidget(img, 0, Qt::AlignHCenter);
    auto* text = plainLabel(label, 12, 600, selected ? accent : withAlpha(Qt::white, 0.70), this);
    text->setAlignment(Qt::AlignHCenter);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    col->addWidget(text);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 1 px inset leaves room for the outer half (0.75 px) of the selected tile's 1.5 px
    // outline.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(selected_ ? QPen(accent_, 1.5) : QPen(withAlpha(Qt::white, 0.08), 1));
    p.setBrush(selected_ ? withAlpha(accent_, 0.15) : withAlpha(Qt::white, 0.05));
    p.drawRoundedRect(r, 14, 14);
  }

 private:
  QString label_;
  bool selected_;
  QColor accent_;
};
}  // namespace

ChangeProfileMascotSheet::ChangeProfileMascotSheet(std::vector<MascotPack> owned, const UserProfile& profile,
                                                   const ProfileColors& colors, int height, QWidget* parent)
    : QWidget(parent), owned_(std::move(owned)), profile_(profile), colors_(colors) {
  setObjectName(QStringLiteral("changeProfileMascotSheet"));
  setFixedHeight(height);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(20, 10, 20, 20);
  col->setSpacing(0);
  auto* handle = new Card(withAlpha(Qt::white, 0.25), Qt::transparent, 2, this);
  handle->setFixedSize(40, 4);
  col->addWidget(handle, 0, Qt::AlignHCenter);
  col->addSpacing(16);
  auto* title = plainLabel(QStringLiteral("Change Profile Orvie"), 18, 700, Qt::white, this);
  title->setAlignment(Qt::AlignHCenter);
  col->addWidget(title);
  col->addSpacing(14);
  chips_ = new QWidget(this);
  chips_->setFixedHeight(40);
  new QHBoxLayout(chips_);
  chips_->layout()->setContentsMargins(0, 0, 0, 0);
  chips_->layout()->setSpacing(8);
  col->addWidget(chips_);
  col->addSpacing(16);
  grid_ = new QWidget(this);
  new QGridLayout(grid_);
  col->addWidget(grid_, 0, Qt::AlignHCenter | Qt::AlignTop);
  col->addStretch(1);
  // Must come last: it fills the layouts of chips_ and grid_ made above.
  rebuild();
}

// Asks with the same arguments as rebuild, so the answer matches the grid on display; it is empty
// when there is no pack to show.
QString ChangeProfileMascotSheet::shownPackId() const {
  const MascotPack* pack = shownMascotPack(owned_, sheetPackId_, profile_.orvyPackId);
  return pack ? pack->id : QString();
}

void ChangeProfileMascotSheet::choosePack(const QString& packId) {
  ui::hapticSelectionClick();
  sheetPackId_ = packId;
  rebuild();
}

// Empties both rows and fills them again from owned_, sheetPackId_ and profile_.
void ChangeProfileMascotSheet::rebuild() {
  // takeAt hands over the layout item but not its widget, so both need disposal. The widgets go
  // through deleteLater because rebuild can run inside the clicked signal of one of these very
  // chips, which must outlive its own signal.
  auto clear = [](QWidget* w) {
    while (QLayoutItem* item = w->layout()->takeAt(0)) {
      if (item->widget()) item->widget()->deleteLater();
      delete item;
    }
  };
  clear(chips_);
  clear(grid_);
  const MascotPack* shown = shownMascotPack(owned_, sheetPackId_, profile_.orvyPackId);
  // With a single pack there is nothing to choose between, so the row is hidden.
  chips_->setVisible(owned_.size() >= 2);
  auto* chipRow = static_cast<QHBoxLayout*>(chips_->layout());
  for (const MascotPack& pack : owned_) {
    auto* chip = new Pill(packChipLabel(pack), chips_);
    chip->setObjectName(QStringLiteral("profilePackChip"));
    chip->setTextFont(ui::uiFont(13, 600));
    chip->setPadding(14, 8);
    const bool on = shown && shown->id == pack.id;
    chip->setProperty("selected", on);
    if (on) {
      chip->setLook(withAlpha(colors_.accent, 0.15), colors_.accent, colors_.accent);
    } else {
      chip->setLook(withAlpha(Qt::white, 0.06), withAlpha(Qt::white, 0.12), withAlpha(Qt::white, 0.70));
    }
    const QString id = pack.id;
    connect(chip, &Pill::clicked, this, [this, id] { choosePack(id); });
    chipRow->addWidget(chip);
  }
  // Keeps the chips at the left; the next clear removes this stretch with them, so stretches do
  // not pile up.
  chipRow->addStretch(1);
  if (!shown) return;
  auto* grid = static_cast<QGridLayout*>(grid_->layout());
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(12);
  const int columns = 3;
  int i = 0;
  for (const auto& [pose, label] : profilePoseChoices()) {
    const int r = i / columns, c = i % columns;
    // Counted before the pose check, so a pose the pack lacks still uses up its cell. Index 4
    // lands in row 1, column 1 whether or not the poses before it exist, and the blank widget
    // keeps the cell's size.
    ++i;
    if (!shown->hasPose(pose)) {
      auto* empty = new QWidget(grid_);
      empty->setFixedSize(108, 120);
      grid->addWidget(empty, r, c);
      continue;
    }
    const QString image = imageForPose(*shown, pose);
    // Marked by comparing images, so a pack without the profile's current image shows no marked
    // tile.
    auto* tile = new ProfilePoseTile(image, label, image == profile_.orvy, colors_.accent, grid_);
    tile->setFixedSize(108, 120);
    // Copied for the lambda, which then does not depend on a pointer into owned_.
    const MascotPack pack = *shown;
    connect(tile, &Tappable::clicked, this, [this, pack, image] { Q_EMIT poseChosen(pack, image); });
    grid->addWidget(tile, r, c);
  }
}

void ChangeProfileMascotSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  const QRectF r(rect());
  // Rounds only the top corners: the path runs 28 px past the bottom edge, so its lower curves
  // fall outside the clip. At a height of 500 they begin at y = 500. The gradient still spans just
  // the visible rectangle.
  path.addRoundedRect(r.adjusted(0, 0, 0, 28), 28, 28);
  p.setClipRect(rect());
  p.fillPath(path, ui::verticalGradient(r, ui::evenStops({colors_.background0, colors_.background1})));
}

// ---- enlarged mascot ----

namespace {
// Closes its layer on a mouse release; the image ignores the mouse so that a tap on it arrives
// here.
class EnlargedMascot : public QWidget {
 public:
  explicit EnlargedMascot(const QString& image, QWidget* parent = nullptr) : QWidget(parent) {
    setObjectName(QStringLiteral("enlargedMascot"));
    setFixedSize(260, 260);
    auto* img = new ui::NetworkOrAssetImage(image, 260, 260, this);
    img->setObjectName(QStringLiteral("enlargedMascotImage"));
    img->setGeometry(rect());
    img->setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent*) override { ui::closeEnclosingLayer(this); }
};
}  // namespace

ui::ModalLayer* showEnlargedMascot(QWidget* context, const QString& image) {
  ui::LayerOptions options;
  // 85 % of 255, rounded: 216.75 + 0.5 is cut to 217.
  options.barrierColor = QColor(0, 0, 0, int(0.85 * 255 + 0.5));
  options.maxWidth = 260;
  return ui::showDialog(context, new EnlargedMascot(image), options);
}

}  // namespace orv::profileui
