/*
 * Shows the study subjects as an active and an archived list and lets the user add, edit, archive,
 * restore and delete them. The page keeps no subject list of its own: it reads both lists from the
 * data provider and builds its rows again whenever the provider signals a change. Row buttons call
 * the provider directly or open a dialog that does so on confirmation, so a new state reaches the
 * screen through that signal and not through the button handlers. The provider is held through
 * QPointer, and the handlers that write to it test it first.
 */
#include "studylog/ui/SubjectsScreen.h"

#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "common/ui/AppTheme.h"
#include "common/ui/Fonts.h"
#include "common/ui/GradientPage.h"
#include "common/ui/Overlay.h"
#include "common/ui/Widgets.h"
#include "studylog/StudyDataProvider.h"
#include "studylog/ui/ReportWidgets.h"

namespace orv {

namespace {

using ui::argb;
using ui::textLabel;

// Opaque ARGB values in the same qint64 form that the picker returns, so a colour is matched to
// its swatch by plain equality. The first entry is the starting colour of a new subject, and the
// twelve fill two rows of six in the dialog.
const qint64 kPalette[] = {0xFFFF6B6B, 0xFFA78BFA, 0xFF4ECDC4, 0xFFF59E0B, 0xFF3B82F6, 0xFF10B981,
                           0xFFF472B6, 0xFF8B5CF6, 0xFFEF4444, 0xFF06B6D4, 0xFFF97316, 0xFF84CC16};

// A round colour mark that can be tapped.
class Swatch : public QWidget {
 public:
  Swatch(qint64 color, int size, QWidget* parent) : QWidget(parent), color_(color) {
    // The extra 8 pixels leave a 4 pixel rim around the disc for the halo of the selected state:
    // size 32 gives a 40 pixel widget with a 32 pixel disc.
    setFixedSize(size + 8, size + 8);
    setCursor(Qt::PointingHandCursor);
  }
  void setSelected(bool on) {
    selected_ = on;
    update();
  }
  bool selected() const { return selected_; }
  // Run when the left button is released; it may stay empty, and a tap then does nothing.
  std::function<void()> onClick;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(4, 4, -4, -4);
    const QColor c = argb(color_);
    if (selected_) {
      // The halo fills the whole widget and must be painted before the disc, which then covers all
      // but its rim.
      p.setPen(Qt::NoPen);
      p.setBrush(ui::withAlpha(c, 0.35));
      p.drawEllipse(QRectF(rect()));
    }
    p.setPen(selected_ ? QPen(Qt::white, 2.5) : Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(r);
    if (selected_) ui::paintGlyph(p, ui::Glyph::Check, r.adjusted(7, 7, -7, -7), Qt::white);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && onClick) onClick();
  }

 private:
  qint64 color_;
  bool selected_ = false;
};

// The saturation-and-value area with a hue slider under it (no alpha).
class ColorPickerControl : public QWidget {
 public:
  explicit ColorPickerControl(qint64 color, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("colorPicker"));
    // The height takes in the area, a gap and the hue bar, with room below for the hue marker,
    // which is taller than the bar. svRect and hueRect hold fixed numbers that have to change
    // together with this size.
    setFixedSize(300, 236);
    const QColor c = argb(color).toHsv();
    // Qt gives hue -1 for colours without one, such as white or grey; they start at hue 0 (red),
    // which keeps hue_ in its range.
    hue_ = std::max(0.0, double(c.hsvHueF()));
    sat_ = double(c.hsvSaturationF());
    val_ = double(c.valueF());
  }
  // Without an alpha argument the colour is fully opaque, so the top byte is FF as in kPalette.
  qint64 color() const { return qint64(QColor::fromHsvF(hue_, sat_, val_).rgba()); }
  void setColor(qint64 color) {
    const QColor c = argb(color).toHsv();
    hue_ = std::max(0.0, double(c.hsvHueF()));
    sat_ = double(c.hsvSaturationF());
    val_ = double(c.valueF());
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF sv = svRect();
    // Two layers make up the area: white to the pure hue from left to right for saturation, then
    // transparent to black from top to bottom for value. The order matters, since the dark layer
    // has to lie over the colours.
    QLinearGradient hs(sv.topLeft(), sv.topRight());
    hs.setColorAt(0, Qt::white);
    hs.setColorAt(1, QColor::fromHsvF(hue_, 1, 1));
    p.setPen(Qt::NoPen);
    p.setBrush(hs);
    p.drawRoundedRect(sv, 8, 8);
    QLinearGradient vs(sv.topLeft(), sv.bottomLeft());
    vs.setColorAt(0, QColor(0, 0, 0, 0));
    vs.setColorAt(1, Qt::black);
    p.setBrush(vs);
    p.drawRoundedRect(sv, 8, 8);
    const QRectF hueBar = hueRect();
    QLinearGradient hg(hueBar.topLeft(), hueBar.topRight());
    // Seven stops at the sixths of the colour circle are enough, because between two of them only
    // one RGB channel changes, and it does so evenly.
    for (int i = 0; i <= 6; ++i) hg.setColorAt(i / 6.0, QColor::fromHsvF(std::min(0.9999, i / 6.0), 1, 1));
    p.setBrush(hg);
    p.drawRoundedRect(hueBar, 7, 7);
    const QColor picked = QColor::fromHsvF(hue_, sat_, val_);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(picked);
    // Inverse of the mapping in pickAt: saturation 0.5 and value 0.75 put the marker at x 150, y
    // 47.5, as value grows upwards while y grows downwards.
    p.drawEllipse(QPointF(sv.left() + sat_ * sv.width(), sv.top() + (1 - val_) * sv.height()), 8, 8);
    p.setBrush(QColor::fromHsvF(hue_, 1, 1));
    p.drawEllipse(QPointF(hueBar.left() + hue_ * hueBar.width(), hueBar.center().y()), 9, 9);
  }
  void mousePressEvent(QMouseEvent* e) override {
    // The press decides which control the whole drag belongs to, so the pointer may leave the bar
    // without switching to the area. The bar is widened by 6 pixels above and below to be easier
    // to hit; a press elsewhere, the gap included, counts as the area.
    dragHue_ = hueRect().adjusted(0, -6, 0, 6).contains(e->position());
    pickAt(e->position());
  }
  // Mouse tracking is off by default, so moves arrive only while a button is held down.
  void mouseMoveEvent(QMouseEvent* e) override { pickAt(e->position()); }

 private:
  QRectF svRect() const { return QRectF(0, 0, 300, 190); }
  QRectF hueRect() const { return QRectF(0, 208, 300, 14); }
  // Positions outside the chosen control are clamped to its edge, so a drag may run past it. On
  // the hue bar x 100 of 300 gives 0.333, green; in the area x 150, y 95 gives saturation 0.5 and
  // value 0.5.
  void pickAt(QPointF pos) {
    if (dragHue_) {
      // Stops just short of 1, which would be the same red as 0.
      hue_ = std::clamp((pos.x() - hueRect().left()) / hueRect().width(), 0.0, 0.9999);
    } else {
      const QRectF sv = svRect();
      sat_ = std::clamp((pos.x() - sv.left()) / sv.width(), 0.0, 1.0);
      val_ = 1 - std::clamp((pos.y() - sv.top()) / sv.height(), 0.0, 1.0);
    }
    update();
  }
  // Kept as HSV and not as RGB, so the hue survives a drag to black or white, where an RGB colour
  // no longer carries one.
  double hue_ = 0, sat_ = 1, val_ = 1;
  bool dragHue_ = false;
};

// Adds a subject when editing is empty and otherwise edits the given copy. The choice stays in
// color_ and the name field until save(), so closing the dialog by Cancel changes nothing in the
// provider.
class SubjectDialog : public ui::DialogPanel {
 public:
  // The title reads the parameter before it is moved into editing_; color_ reads the member, which
  // works because editing_ is declared before it.
  SubjectDialog(QPointer<StudyDataProvider> study, std::optional<Subject> editing)
      : DialogPanel(editing ? QStringLiteral("Edit Subject") : QStringLiteral("Add Subject")),
        study_(std::move(study)),
        editing_(std::move(editing)),
        color_(editing_ ? editing_->colorValue : kPalette[0]) {
    setObjectName(QStringLiteral("subjectDialog"));
    setMaximumWidth(420);
    name_ = new QLineEdit(editing_ ? editing_->name : QString(), this);
    name_->setObjectName(QStringLiteral("subjectName"));
    name_->setPlaceholderText(QStringLiteral("e.g. Clinical Medicine"));
    name_->setStyleSheet(QStringLiteral("QLineEdit{background:rgba(255,255,255,18);border:1px solid rgba(255,255,255,30);"
                                        "border-radius:10px;padding:10px;color:white;font-size:15px;}"));
    body()->addWidget(name_);
    body()->addWidget(textLabel(QStringLiteral("Color"), 13, 600, QColor(255, 255, 255, 170), this));
    auto* grid = new QGridLayout;
    grid->setSpacing(10);
    int i = 0;
    for (qint64 c : kPalette) {
      auto* sw = new Swatch(c, 32, this);
      sw->setObjectName(QStringLiteral("swatch_%1").arg(i));
      sw->onClick = [this, c] { setColor(c); };
      swatches_.append({c, sw});
      // Six swatches to a row: index 7 lands in row 1, column 1.
      grid->addWidget(sw, i / 6, i % 6);
      ++i;
    }
    body()->addLayout(grid);
    custom_ = ui::dialogButton(QStringLiteral("●  Custom Color"), QColor(255, 255, 255, 20), this);
    custom_->setObjectName(QStringLiteral("customColor"));
    connect(custom_, &ui::FlatButton::clicked, this, [this] { openPicker(); });
    body()->addWidget(custom_, 0, Qt::AlignLeft);
    auto* cancel = ui::dialogButton(QStringLiteral("Cancel"), Qt::transparent, this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(cancel, &ui::FlatButton::clicked, this, [this] { ui::closeEnclosingLayer(this); });
    auto* saveBtn = ui::dialogButton(editing_ ? QStringLiteral("Save") : QStringLiteral("Add"), ui::primaryColor(), this);
    saveBtn->setObjectName(QStringLiteral("saveButton"));
    saveBtn->setTextColor(Qt::black);
    connect(saveBtn, &ui::FlatButton::clicked, this, [this] { save(); });
    addActions({cancel, saveBtn});
    // Has to follow the creation of the swatches and the custom button, since it updates both.
    setColor(color_);
    // The dialog is not on screen yet while its constructor runs, so the focus is requested on the
    // next pass of the event loop.
    QTimer::singleShot(0, name_, [n = QPointer<QLineEdit>(name_)] {
      if (n) n->setFocus();
    });
  }

  qint64 color() const { return color_; }
  // Single entry for swatch taps and the picker's result. A colour outside the palette leaves
  // every swatch unselected, and only the text of the custom button shows it.
  void setColor(qint64 c) {
    color_ = c;
    for (auto& [value, sw] : swatches_) sw->setSelected(value == c);
    custom_->setTextColor(argb(c));
  }

 private:
  void openPicker() {
    auto* panel = new ui::DialogPanel(QStringLiteral("Custom Color"));
    panel->setObjectName(QStringLiteral("colorPickerDialog"));
    panel->setMaximumWidth(360);
    auto* picker = new ColorPickerControl(color_, panel);
    panel->body()->addWidget(picker, 0, Qt::AlignHCenter);
    auto* cancel = ui::dialogButton(QStringLiteral("Cancel"), Qt::transparent, panel);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(cancel, &ui::FlatButton::clicked, panel, [panel] { ui::closeEnclosingLayer(panel); });
    auto* select = ui::dialogButton(QStringLiteral("Select"), ui::primaryColor(), panel);
    select->setObjectName(QStringLiteral("selectButton"));
    select->setTextColor(Qt::black);
    // The picker is a separate panel, so it watches the subject dialog: if that is gone when
    // Select is clicked, the picker just closes.
    QPointer<SubjectDialog> self(this);
    connect(select, &ui::FlatButton::clicked, panel, [self, panel, picker] {
      if (self) self->setColor(picker->color());
      ui::closeEnclosingLayer(panel);
    });
    panel->addActions({cancel, select});
    ui::showDialog(this, panel);
  }

  void save() {
    // Trimmed before the test, so a name made only of spaces counts as empty, and " Anatomy " is
    // passed on as "Anatomy".
    const QString name = name_->text().trimmed();
    if (name.isEmpty()) return;  // refused without a message; the dialog stays
    // If the provider no longer exists, nothing is written but the dialog still closes.
    if (study_) {
      if (editing_)
        study_->updateSubject(editing_->id, name, color_);
      else
        study_->addSubject(name, color_);
    }
    ui::closeEnclosingLayer(this);
  }

  QPointer<StudyDataProvider> study_;
  std::optional<Subject> editing_;
  qint64 color_;
  QLineEdit* name_;
  ui::FlatButton* custom_;
  QList<QPair<qint64, Swatch*>> swatches_;
};

// Used for active and archived subjects alike; the provider is called only from the Delete button,
// and Cancel just closes the panel.
void openDeleteConfirmation(QWidget* context, QPointer<StudyDataProvider> study, const Subject& subject) {
  auto* panel = new ui::DialogPanel(QStringLiteral("Delete Subject?"));
  panel->setObjectName(QStringLiteral("deleteSubjectDialog"));
  panel->setMaximumWidth(420);
  auto* text = textLabel(QStringLiteral("All study time data for \"%1\" will be permanently deleted.").arg(subject.name),
                         14, 400, QColor(255, 255, 255, 200), panel);
  text->setWordWrap(true);
  text->setObjectName(QStringLiteral("deleteText"));
  panel->body()->addWidget(text);
  auto* cancel = ui::dialogButton(QStringLiteral("Cancel"), Qt::transparent, panel);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  QObject::connect(cancel, &ui::FlatButton::clicked, panel, [panel] { ui::closeEnclosingLayer(panel); });
  auto* del = ui::dialogButton(QStringLiteral("Delete"), QColor(0xEF4444), panel);
  del->setObjectName(QStringLiteral("deleteButton"));
  // Copied because the click comes after this function has returned, when the referenced subject
  // may be gone.
  const QString id = subject.id;
  QObject::connect(del, &ui::FlatButton::clicked, panel, [panel, study, id] {
    if (study) study->deleteSubject(id);
    ui::closeEnclosingLayer(panel);
  });
  panel->addActions({cancel, del});
  ui::showDialog(context, panel);
}

// A colour dot and a name; the actions sit at the right.
QWidget* subjectRowBase(const Subject& s, bool archived, QWidget* parent, QHBoxLayout** actions) {
  // The caller receives the row's layout through actions and appends its buttons there. The object
  // name carries the subject's id, so rows can be told apart.
  auto* row = new QWidget(parent);
  row->setObjectName((archived ? QStringLiteral("archivedRow_") : QStringLiteral("subjectRow_")) + s.id);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(16, 10, 8, 10);
  h->setSpacing(16);
  auto* dot = new QWidget(row);
  dot->setFixedSize(28, 28);
  // HexArgb keeps the alpha in the style sheet colour; plain #RRGGBB would lose the dimming of
  // archived rows. Their name uses alpha 102 of 255, the same 0.4.
  dot->setStyleSheet(QStringLiteral("background:%1;border-radius:14px;")
                         .arg(ui::withAlpha(argb(s.colorValue), archived ? 0.4 : 1.0).name(QColor::HexArgb)));
  h->addWidget(dot);
  auto* name = textLabel(s.name, 15, 500, archived ? QColor(255, 255, 255, 102) : QColor(Qt::white), row);
  name->setObjectName(QStringLiteral("name"));
  // The stretch lets the name take the free width and pushes the buttons added later to the right
  // edge.
  h->addWidget(name, 1);
  *actions = h;
  return row;
}

QWidget* divider(QWidget* parent) {
  auto* w = new QWidget(parent);
  w->setFixedHeight(1);
  auto* h = new QHBoxLayout(w);
  // Row margin 16, dot 28 and spacing 16 add up to 60, so the line starts below the name.
  h->setContentsMargins(60, 0, 0, 0);
  auto* line = new QWidget(w);
  line->setStyleSheet(QStringLiteral("background:rgba(255,255,255,18);"));
  h->addWidget(line);
  return w;
}

class SubjectsPage : public ui::GradientPage {
 public:
  explicit SubjectsPage(StudyDataProvider& study) : study_(&study) {
    setObjectName(QStringLiteral("subjectsScreen"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(ui::pageTopBar(this, QStringLiteral("Edit subject")));
    content_ = new QWidget;
    // rebuild() casts content_'s layout to QVBoxLayout, so this one must be installed before the
    // first call and not be replaced by another kind.
    new QVBoxLayout(content_);
    auto* scroll = ui::transparentScrollArea(content_, this);
    col->addWidget(scroll, 1);
    connect(study_, &StudyDataProvider::changed, this, [this] { rebuild(); });
    rebuild();
  }

 private:
  // Discards the whole content and lays it out afresh from the provider, with no attempt to update
  // single rows. Widgets added here must therefore keep no state that has to outlast a change.
  void rebuild() {
    auto* lay = static_cast<QVBoxLayout*>(content_->layout());
    // Without this step each change would add another full copy of the lists below the old one.
    ui::clearLayout(lay);
    lay->setContentsMargins(16, 8, 16, 24);
    lay->setSpacing(10);
    const QList<Subject> active = study_->activeSubjects();
    const QList<Subject> archived = study_->archivedSubjects();
    auto* h1 = textLabel(QStringLiteral("Studying subjects %1").arg(active.size()), 14, 700,
                         QColor(255, 255, 255, 170), content_);
    h1->setObjectName(QStringLiteral("activeHeader"));
    lay->addWidget(h1);
    auto* card = new ui::ReportCard(QString(), content_);
    card->setObjectName(QStringLiteral("activeCard"));
    card->body()->setContentsMargins(0, 4, 0, 4);
    card->body()->setSpacing(0);
    QPointer<StudyDataProvider> study = study_;
    for (int i = 0; i < active.size(); ++i) {
      // A copy, because the handlers below capture it and run long after the local list is gone.
      const Subject s = active[i];
      QHBoxLayout* actions = nullptr;
      QWidget* row = subjectRowBase(s, false, card, &actions);
      auto* more = new ui::GlyphButton(ui::Glyph::More, QStringLiteral("More"), row);
      more->setObjectName(QStringLiteral("moreButton"));
      // The actions belong to the row and not to the menu, which is created anew for each click;
      // QMenu does not take ownership of actions added this way.
      auto* edit = new QAction(QStringLiteral("✎  Edit"), row);
      edit->setObjectName(QStringLiteral("editAction"));
      auto* archive = new QAction(QStringLiteral("⤓  Archive"), row);
      archive->setObjectName(QStringLiteral("archiveAction"));
      auto* del = new QAction(QStringLiteral("🗑  Delete"), row);
      del->setObjectName(QStringLiteral("deleteAction"));
      connect(edit, &QAction::triggered, this, [this, s] { ui::showDialog(this, new SubjectDialog(study_, s)); });
      // Archiving takes effect at once, without a question, and can be undone from the archived
      // list; only deletion asks first.
      connect(archive, &QAction::triggered, this, [study, s] {
        if (study) study->archiveSubject(s.id);
      });
      connect(del, &QAction::triggered, this, [this, s] { openDeleteConfirmation(this, study_, s); });
      connect(more, &ui::GlyphButton::clicked, row, [more, edit, archive, del] {
        QMenu menu(more);
        menu.addAction(edit);
        menu.addAction(archive);
        menu.addAction(del);
        menu.setStyleSheet(QStringLiteral("QMenu::item:last{color:#FF5252;}"));
        menu.exec(more->mapToGlobal(QPoint(0, more->height())));
      });
      actions->addWidget(more);
      card->body()->addWidget(row);
      // Lines go between rows only: three subjects get two dividers, one or none gets no divider.
      if (i + 1 < active.size()) card->body()->addWidget(divider(card));
    }
    // Full-width line above the add button; it is present even with no active subjects, when the
    // card holds just these two.
    auto* line = new QWidget(card);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:rgba(255,255,255,18);"));
    card->body()->addWidget(line);
    auto* add = new ui::FlatButton(QStringLiteral("⊕  Add Subject"), card);
    add->setObjectName(QStringLiteral("addSubjectRow"));
    add->setFill(Qt::transparent);
    add->setTextFont(ui::uiFont(15, 600));
    connect(add, &ui::FlatButton::clicked, this, [this] { ui::showDialog(this, new SubjectDialog(study_, std::nullopt)); });
    card->body()->addWidget(add);
    lay->addWidget(card);

    auto* h2 = textLabel(QStringLiteral("Archived %1").arg(archived.size()), 14, 700, QColor(255, 255, 255, 170),
                         content_);
    h2->setObjectName(QStringLiteral("archivedHeader"));
    lay->addSpacing(12);
    lay->addWidget(h2);
    // An empty archive shows a short note in place of a card without rows.
    if (archived.isEmpty()) {
      auto* none = textLabel(QStringLiteral("No archived subjects"), 13, 400, QColor(255, 255, 255, 110), content_);
      none->setObjectName(QStringLiteral("noArchived"));
      lay->addWidget(none);
    } else {
      auto* arch = new ui::ReportCard(QString(), content_);
      arch->setObjectName(QStringLiteral("archivedCard"));
      arch->setFill(QColor(255, 255, 255, 6));
      arch->body()->setContentsMargins(0, 4, 0, 4);
      arch->body()->setSpacing(0);
      for (int i = 0; i < archived.size(); ++i) {
        const Subject s = archived[i];
        QHBoxLayout* actions = nullptr;
        QWidget* row = subjectRowBase(s, true, arch, &actions);
        auto* un = new ui::GlyphButton(ui::Glyph::Share, QStringLiteral("Unarchive"), row);
        un->setObjectName(QStringLiteral("unarchiveButton"));
        connect(un, &ui::GlyphButton::clicked, this, [study, s] {
          if (study) study->unarchiveSubject(s.id);
        });
        auto* del = new ui::GlyphButton(ui::Glyph::Delete, QStringLiteral("Delete"), row);
        del->setObjectName(QStringLiteral("deleteButton"));
        del->setColor(QColor(0xFF5252));
        connect(del, &ui::GlyphButton::clicked, this, [this, s] { openDeleteConfirmation(this, study_, s); });
        actions->addWidget(un);
        actions->addWidget(del);
        arch->body()->addWidget(row);
        if (i + 1 < archived.size()) arch->body()->addWidget(divider(arch));
      }
      lay->addWidget(arch);
    }
    // Takes up the spare height, so short lists stay at the top of the page.
    lay->addStretch();
  }

  QPointer<StudyDataProvider> study_;
  QWidget* content_;
};

}  // namespace

// The page is created without a parent, so the caller has to give it one or delete it.
QWidget* createSubjectsScreen(StudyDataProvider& study) { return new SubjectsPage(study); }

}  // namespace orv
