/*
 * Builds the modal panels that the settings drawer opens. Each show function creates its panel
 * without a parent, fills it and hands it to the overlay helpers, whose ModalLayer it returns. The
 * four dialogs share SettingsDialog as their frame and go through showSettingsDialog, while the
 * mascot chooser lays out its own bottom sheet. Callbacks run long after the function that made
 * them has returned, so those that need a provider or the model hold it through a QPointer and
 * check it before use. The callbacks also close the panel, by passing it to closeEnclosingLayer.
 */
#include "settings/ui/SettingsDialogs.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include "common/ui/AppTheme.h"
#include "common/ui/Fonts.h"
#include "common/ui/NetworkOrAssetImage.h"
#include "common/ui/Overlay.h"
#include "common/ui/RoomStyle.h"
#include "common/ui/SystemUi.h"
#include "common/ui/Widgets.h"
#include "progression/MascotPack.h"
#include "progression/MascotProvider.h"
#include "settings/SettingsModel.h"
#include "settings/ui/SettingsTiles.h"
#include "timer/DisplaySettings.h"

namespace orv {

using ui::withAlpha;

namespace {

const QColor kDialogBackground(0x1C, 0x1C, 0x2E);
const QColor kSettingsSheetBackground(0x1A, 0x1A, 0x2E);
const QColor kDeleteRed(0xEF, 0x44, 0x44);

}  // namespace

const QStringList& timerFontChoices() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const QStringList kFonts{
      QStringLiteral("Orbitron"),  QStringLiteral("Chakra Petch"), QStringLiteral("Roboto Mono"),
      QStringLiteral("Source Code Pro"), QStringLiteral("Space Mono"), QStringLiteral("Rajdhani"),
      QStringLiteral("Audiowide"), QStringLiteral("Oxanium"),      QStringLiteral("Share Tech Mono"),
      QStringLiteral("VT323")};
  return kFonts;
}

// ------------------------------------------------------------ SettingsDialog

SettingsDialog::SettingsDialog(const QString& title, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("settingsDialog"));
  setMaximumWidth(440);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(24, 24, 24, 16);
  col->setSpacing(16);
  title_ = new ui::TextBlock(title, this);
  title_->setTextFont(ui::uiFont(20, 600));
  title_->setColor(ui::currentTheme().onSurface);
  col->addWidget(title_);
  body_ = new QVBoxLayout;
  body_->setContentsMargins(0, 0, 0, 0);
  col->addLayout(body_, 1);
  actions_ = new QHBoxLayout;
  actions_->setSpacing(8);
  // The stretch comes before the buttons and takes up the free width, which pushes them to the
  // right. Later buttons are appended, so the first action added is the leftmost.
  actions_->addStretch(1);
  col->addLayout(actions_);
}

void SettingsDialog::setTitleStyle(const QColor& color, int weight) {
  title_->setColor(color);
  title_->setTextFont(ui::uiFont(20, weight));
}

// The panel becomes the owner of content. A second call adds below the first content and does not
// replace it.
void SettingsDialog::setContent(QWidget* content) {
  content->setParent(this);
  body_->addWidget(content);
}

// An invalid fill gives a transparent button with corners of 12, a valid one a filled button with
// corners of 20. An invalid text colour falls back to the theme's accent. onPressed is called
// without a check, so it must not be empty, and closing the dialog is left to it.
ui::FlatButton* SettingsDialog::addAction(const QString& label, std::function<void()> onPressed, QColor fill,
                                          QColor text, int weight) {
  auto* button = new ui::FlatButton(label, this);
  button->setObjectName(QStringLiteral("dialogAction"));
  button->setProperty("label", label);
  const bool filled = fill.isValid();
  button->setFill(filled ? fill : QColor(Qt::transparent));
  button->setTextColor(text.isValid() ? text : ui::currentTheme().accent);
  button->setTextFont(ui::uiFont(14, weight));
  button->setCornerRadius(filled ? 20 : 12);
  button->setPadding(10, filled ? 20 : 12);
  connect(button, &ui::FlatButton::clicked, this, [onPressed = std::move(onPressed)] { onPressed(); });
  actions_->addWidget(button);
  return button;
}

QString SettingsDialog::title() const { return title_->text(); }

// Finds the buttons by the object name that addAction gives them, so the two strings must stay
// equal. Returns null when no button has exactly this text.
ui::FlatButton* SettingsDialog::action(const QString& label) const {
  for (auto* b : findChildren<ui::FlatButton*>(QStringLiteral("dialogAction")))
    if (b->text() == label) return b;
  return nullptr;
}

void SettingsDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kDialogBackground);
  // setRadius only stores the value and does not repaint, so set it before the dialog is shown.
  p.drawRoundedRect(QRectF(rect()), radius_, radius_);
}

// --------------------------------------------------------------- font dialog

namespace {

// One row of the font list. Its selected state is fixed at construction and needs no refresh,
// because a tap closes the whole dialog.
class FontRow : public QWidget {
 public:
  FontRow(const QString& family, bool selected, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), family_(family), selected_(selected), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("fontRow"));
    setProperty("family", family);
    setProperty("checked", selected);
    setFixedHeight(56);
    setCursor(Qt::PointingHandCursor);
    font_ = ui::familyFont(family, 18);
  }
  void tap() { onTap_(); }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (isTapRelease(e, this)) tap();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ui::ThemeColors& theme = ui::currentTheme();
    p.setFont(font_);
    p.setPen(theme.onSurface);
    // The right inset of 48 leaves 8 px before the check mark, which starts 40 px from the right
    // edge.
    p.drawText(rect().adjusted(16, 0, -48, 0), Qt::AlignVCenter | Qt::AlignLeft, family_);
    if (selected_) paintSettingsGlyph(p, SettingsGlyph::Check, QRectF(width() - 40, (height() - 24) / 2.0, 24, 24), theme.accent);
  }

 private:
  QString family_;
  bool selected_;
  std::function<void()> onTap_;
  QFont font_;
};

ui::ModalLayer* showSettingsDialog(QWidget* context, SettingsDialog* dialog) {
  ui::LayerOptions options;
  // The same limit as the maximum width SettingsDialog sets on itself; change the two together.
  options.maxWidth = 440;
  return ui::showDialog(context, dialog, options);
}

}  // namespace

ui::ModalLayer* showTimerFontDialog(QWidget* context, DisplaySettings& display) {
  auto* dialog = new SettingsDialog(QStringLiteral("Select Timer Font"));
  dialog->setObjectName(QStringLiteral("timerFontDialog"));
  dialog->setRadius(16);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("fontList"));
  // Ten rows of 56 px make 560 px, so the list scrolls inside these 400.
  scroll->setFixedHeight(400);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral(
      "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
      " QScrollBar:vertical { width: 4px; background: transparent; margin: 0; }"
      " QScrollBar::handle:vertical { background: rgba(255,255,255,60); border-radius: 2px; min-height: 24px; }"
      " QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
      " QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
  auto* list = new QWidget;
  auto* col = new QVBoxLayout(list);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  QPointer<DisplaySettings> settings(&display);
  for (const QString& family : timerFontChoices()) {
    // The callback holds its own copy of family. If the settings object is gone, the tap stores
    // nothing but still closes the dialog.
    col->addWidget(new FontRow(family, family == display.selectedFont(), [dialog, settings, family] {
      if (settings) settings->setSelectedFont(family);
      ui::closeEnclosingLayer(dialog);
    }, list));
  }
  col->addStretch(1);
  scroll->setWidget(list);
  dialog->setContent(scroll);
  dialog->addAction(QStringLiteral("Close"), [dialog] { ui::closeEnclosingLayer(dialog); });
  return showSettingsDialog(context, dialog);
}

// ---------------------------------------------------------- digit size dialog

ui::ModalLayer* showDigitSizeDialog(QWidget* context, DisplaySettings& display) {
  // Slider and stored size drive each other: a move writes the size, and the changed signal runs
  // follow, which sets the slider and the label. The label is written only there, so it shows the
  // stored size and not the raw slider position.
  auto* dialog = new SettingsDialog(QStringLiteral("Digit Size"));
  dialog->setObjectName(QStringLiteral("digitSizeDialog"));
  auto* content = new QWidget;
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  auto* label = new ui::TextBlock(QString(), content);
  label->setObjectName(QStringLiteral("digitSizeValue"));
  label->setTextFont(ui::uiFont(15, 700));
  label->setColor(ui::currentTheme().accent);
  label->setAlignment(Qt::AlignHCenter);
  auto* slider = new QSlider(Qt::Horizontal, content);
  slider->setObjectName(QStringLiteral("digitSizeSlider"));
  slider->setRange(50, 250);
  slider->setSingleStep(10);
  slider->setPageStep(10);
  slider->setTickInterval(10);
  slider->setMinimumWidth(260);
  col->addWidget(label);
  col->addWidget(slider);
  dialog->setContent(content);

  // The slider shows the stored size; moving it snaps to steps of 10 and sets
  // the size at once, so the clock behind the drawer follows live.
  auto syncing = std::make_shared<bool>(false);
  QPointer<DisplaySettings> provider(&display);
  // Copies the stored size into the slider and the label. syncing is true while setValue runs,
  // because setValue emits valueChanged at once and the handler below would otherwise snap and
  // store: a stored 73 would turn into 70 just by opening the dialog. The flag lives on the heap
  // since both lambdas outlive this function.
  auto follow = [slider, label, provider, syncing] {
    if (!provider) return;
    *syncing = true;
    slider->setValue(int(std::lround(provider->digitSize())));
    *syncing = false;
    label->setText(QString::number(std::lround(provider->digitSize())));
  };
  // An off-step value is first corrected on the slider, which emits valueChanged again, and only
  // that nested call stores the size. Dragging to 127 gives 12.7, rounded to 13, so the slider
  // moves to 130; the nested call finds 130 already on a step and stores it. 125 also goes to 130,
  // as lround rounds halves away from zero.
  QObject::connect(slider, &QSlider::valueChanged, dialog, [slider, provider, syncing](int v) {
    if (*syncing || !provider) return;
    const int snapped = std::clamp(int(std::lround(v / 10.0)) * 10, 50, 250);
    if (snapped != v) {
      slider->setValue(snapped);
      return;
    }
    // Skips the write when a move snaps back to the stored size, as from 130 to 132 and back to
    // 130.
    if (provider->digitSize() != double(snapped)) provider->setDigitSize(double(snapped));
  });
  QObject::connect(&display, &DisplaySettings::changed, dialog, follow);
  follow();
  dialog->addAction(QStringLiteral("Close"), [dialog] { ui::closeEnclosingLayer(dialog); });
  return showSettingsDialog(context, dialog);
}

// -------------------------------------------------------- display-name dialog

ui::ModalLayer* showDisplayNameDialog(QWidget* context, SettingsModel& model) {
  auto* dialog = new SettingsDialog(QStringLiteral("Change Display Name"));
  dialog->setObjectName(QStringLiteral("displayNameDialog"));
  auto* field = new QLineEdit;
  field->setObjectName(QStringLiteral("displayNameField"));
  const auto user = model.currentUser();
  field->setText(user ? user->displayName : QString());
  field->setPlaceholderText(QStringLiteral("New Display Name"));
  field->setFont(ui::uiFont(15));
  const ui::ThemeColors& theme = ui::currentTheme();
  // The underline colour is written as HexArgb, because a plain name() would drop its alpha and
  // give opaque white.
  field->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: transparent; border: none;"
                                      " border-bottom: 1px solid %2; padding: 8px 0; }"
                                      " QLineEdit:focus { border-bottom: 2px solid %3; }")
                           .arg(theme.onSurface.name(), withAlpha(Qt::white, 0.3).name(QColor::HexArgb),
                                theme.accent.name()));
  dialog->setContent(field);
  QPointer<SettingsModel> m(&model);
  // Shared by the Save button and the Return key. If the model is gone the name is not saved, but
  // the dialog still closes.
  auto save = [dialog, field, m] {
    if (m) m->saveDisplayName(field->text());
    ui::closeEnclosingLayer(dialog);
  };
  dialog->addAction(QStringLiteral("Cancel"), [dialog] { ui::closeEnclosingLayer(dialog); });
  dialog->addAction(QStringLiteral("Save"), save, theme.accent, theme.onPrimary);
  QObject::connect(field, &QLineEdit::returnPressed, dialog, save);
  ui::ModalLayer* layer = showSettingsDialog(context, dialog);
  // The focus is set from the event loop, once the layer has been put up. field is the timer's
  // context object, so the call is dropped if the field is destroyed first.
  if (layer) QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
  return layer;
}

// ------------------------------------------------------ delete confirmation

ui::ModalLayer* showDeleteAccountDialog(QWidget* context, std::function<void()> onDelete) {
  auto* dialog = new SettingsDialog(QStringLiteral("Delete Account"));
  dialog->setObjectName(QStringLiteral("deleteAccountDialog"));
  dialog->setTitleStyle(kDeleteRed, 700);
  auto* text = new ui::TextBlock(
      QStringLiteral("Are you sure you want to permanently delete your account and all data?"));
  text->setTextFont(ui::uiFont(14));
  text->setColor(withAlpha(Qt::white, 0.8));
  text->setLineHeight(1.4);
  dialog->setContent(text);
  dialog->addAction(QStringLiteral("Cancel"), [dialog] { ui::closeEnclosingLayer(dialog); }, QColor(),
                    withAlpha(Qt::white, 0.7));
  dialog->addAction(
      QStringLiteral("Delete"),
      [dialog, onDelete = std::move(onDelete)] {
        ui::closeEnclosingLayer(dialog);
        onDelete();
      },
      kDeleteRed, Qt::white, 700);
  return showSettingsDialog(context, dialog);
}

// ------------------------------------------------------------ mascot chooser

namespace {

// One pack in the chooser grid: equipped, owned or not owned. These states are read once, when the
// sheet is built, and a tap closes the sheet in each case, so the cell has no way to update them.
// What a tap does lies wholly in onTap.
class MascotCell : public QWidget {
 public:
  MascotCell(const MascotPack& pack, bool owned, bool equipped, QColor accent, std::function<void()> onTap,
             QWidget* parent)
      : QWidget(parent), owned_(owned), equipped_(equipped), accent_(accent), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("mascotCell"));
    setProperty("packId", pack.id);
    setProperty("label", labelText());
    setCursor(Qt::PointingHandCursor);
    image_ = new ui::NetworkOrAssetImage(pack.imageForPose(OrvyPose::normal), std::nullopt, std::nullopt, this);
    image_->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  QString labelText() const {
    if (equipped_) return QStringLiteral("✓ Equipped");
    return owned_ ? QStringLiteral("Equip") : QStringLiteral("🔒 Store");
  }
  void tap() { onTap_(); }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int pad = 12;
    // The image ends 12 + 22 = 34 px above the lower edge, which keeps it clear of the label line
    // that starts 30 px above it.
    image_->setGeometry(pad, pad, width() - 2 * pad, height() - 2 * pad - 22);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (isTapRelease(e, this)) tap();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (equipped_) {
      p.setPen(QPen(withAlpha(accent_, 0.7), 1.5));
      p.setBrush(withAlpha(accent_, 0.15));
    } else {
      p.setPen(QPen(withAlpha(Qt::white, 0.10), 1));
      p.setBrush(withAlpha(Qt::white, 0.05));
    }
    p.drawRoundedRect(r, 16, 16);
    QColor color = equipped_ ? accent_ : withAlpha(Qt::white, owned_ ? 0.70 : 0.30);
    QString text = labelText();
    const QFont font = ui::uiFont(11, 600);
    p.setFont(font);
    const QFontMetricsF fm(font);
    const QRectF line(0, height() - 30, width(), 20);
    if (!owned_) {
      // The lock is drawn (no emoji face is bundled), then the word.
      const QString word = QStringLiteral("Store");
      // Lock, gap and word are centred as one group. For a word 30 px wide w is 46, so in a 168 px
      // cell the lock starts at 61 and the word at 77.
      const qreal w = 12 + 4 + fm.horizontalAdvance(word);
      const qreal x = (width() - w) / 2;
      paintSettingsGlyph(p, SettingsGlyph::Lock, QRectF(x, line.center().y() - 6, 12, 12), color);
      p.setPen(color);
      p.drawText(QRectF(x + 16, line.y(), w, line.height()), Qt::AlignVCenter | Qt::AlignLeft, word);
      return;
    }
    p.setPen(color);
    p.drawText(line, Qt::AlignCenter, text);
  }

 private:
  bool owned_;
  bool equipped_;
  QColor accent_;
  std::function<void()> onTap_;
  ui::NetworkOrAssetImage* image_;
};

// The sheet: handle, title and a 3-column grid (cell width = 0.85 of its height).
class MascotChooserSheet : public QWidget {
 public:
  static constexpr int kTop = 12 + 4 + 16;  // handle offset, handle, gap
  static constexpr int kTitle = 24;
  static constexpr int kGridTop = 8;
  static constexpr int kGridBottom = 24;

  explicit MascotChooserSheet(QWidget* parent = nullptr) : QWidget(parent) {
    setObjectName(QStringLiteral("mascotChooserSheet"));
    title_ = new ui::TextBlock(QStringLiteral("Choose Your Orvie"), this);
    title_->setTextFont(ui::uiFont(17, 700));
    title_->setColor(Qt::white);
    title_->setAlignment(Qt::AlignHCenter);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    grid_ = new QWidget;
    scroll_->setWidget(grid_);
    ui::enableDragScrolling(scroll_);
  }
  // Moves the cell into the scrolled grid, which then owns it. Nothing is laid out here, so add
  // the cells before the sheet gets its size; resizeEvent places them.
  void addCell(MascotCell* cell) {
    cell->setParent(grid_);
    cells_.push_back(cell);
  }
  bool hasHeightForWidth() const override { return true; }
  // The height at which nothing has to scroll. At 560 px with seven packs the cells are 168 by 198
  // px in three rows, so the grid needs 8 + 594 + 24 + 24 = 650 and the sheet 32 + 24 + 12 + 650 =
  // 718. When the layer grants less, the grid scrolls below the fixed title.
  int heightForWidth(int w) const override { return kTop + kTitle + 12 + gridHeight(w); }
  QSize sizeHint() const override { return {560, heightForWidth(560)}; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    title_->setGeometry(0, kTop, width(), kTitle);
    const int top = kTop + kTitle + 12;
    scroll_->setGeometry(0, top, width(), height() - top);
    const int gw = width();
    // The grid has no layout. Its size and the place of each cell come from the same gridHeight
    // and cellSize that heightForWidth uses, so the two agree.
    grid_->setFixedSize(gw, gridHeight(gw));
    const QSize cell = cellSize(gw);
    for (int i = 0; i < int(cells_.size()); ++i) {
      const int r = i / 3, c = i % 3;
      cells_[i]->setGeometry(16 + c * (cell.width() + 12), kGridTop + r * (cell.height() + 12), cell.width(),
                             cell.height());
    }
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF r(rect());
    path.addRoundedRect(r.adjusted(0, 0, 0, 24), 24, 24);  // top corners only
    // The path reaches 24 px below the widget, and this clip cuts that part off together with its
    // rounded lower corners.
    p.setClipRect(r);
    p.fillPath(path, kSettingsSheetBackground);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(Qt::white, 0.24));
    p.drawRoundedRect(QRectF((width() - 40) / 2.0, 12, 40, 4), 2, 2);
  }

 private:
  static QSize cellSize(int w) {
    // 32 is the two side margins of 16, and 24 the two gaps of 12 between three columns. The lower
    // bound of 1 keeps the size positive on a very narrow sheet.
    const int cw = std::max(1, (w - 32 - 24) / 3);
    return {cw, int(std::lround(cw / 0.85))};
  }
  int gridHeight(int w) const {
    // Rounds up to whole rows: seven cells give 9 / 3 = 3. With no cells there are no rows, and
    // the max below keeps the gap count from going negative.
    const int rows = (int(cells_.size()) + 2) / 3;
    return kGridTop + rows * cellSize(w).height() + std::max(0, rows - 1) * 12 + kGridBottom;
  }
  ui::TextBlock* title_;
  QScrollArea* scroll_;
  QWidget* grid_;
  std::vector<MascotCell*> cells_;
};

}  // namespace

ui::ModalLayer* showMascotChooser(QWidget* context, MascotProvider& mascot, const QString& uid,
                                  const RoomStyleAccent& accent, std::function<void()> openStore) {
  if (uid.isEmpty()) return nullptr;
  auto* sheet = new MascotChooserSheet;
  QPointer<MascotProvider> provider(&mascot);
  const QString equipped = mascot.equippedId();
  for (const MascotPack& pack : mascot.allPacks()) {
    const bool owned = mascot.isPackOwned(pack.id);
    const QString id = pack.id;
    // Each cell gets its own copies of the ids and of openStore. For an owned pack the sheet
    // closes without looking at the outcome of equipMascotPack, and tapping the pack already
    // equipped takes the same path. An empty openStore is allowed: the tap then just closes the
    // sheet.
    sheet->addCell(new MascotCell(pack, owned, id == equipped, accent.color, [sheet, provider, uid, id, owned, openStore] {
      if (owned) {
        ui::hapticSelectionClick();
        if (provider) runUnawaited(provider->equipMascotPack(uid, id), QStringLiteral("equipMascotPack failed: "));
        ui::closeEnclosingLayer(sheet);
        return;
      }
      ui::closeEnclosingLayer(sheet);
      if (openStore) openStore();
    }, sheet));
  }
  ui::LayerOptions options;
  options.maxHeightFraction = 0.6;
  return ui::showBottomSheet(context, sheet, options);
}

}  // namespace orv
