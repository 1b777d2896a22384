/*
 * Builds the bottom sheet in which the user chooses what to study and switches the trackers on or
 * off. openFocusOnSheet finds a navigator and shows a FocusOnPanel, which reads the study data and
 * fills its tracker tiles and subject cards in rebuild(). Switches write straight to the study
 * data, and its change signal leads back to rebuild(), so tiles and cards are replaced rather than
 * updated in place. Picking a subject writes to both the study data and the timer before the sheet
 * closes.
 */
#include "studylog/ui/FocusOnSheet.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "common/DayKeys.h"
#include "common/ui/AppContext.h"
#include "common/ui/AppTheme.h"
#include "common/ui/BlurPanel.h"
#include "common/ui/Fonts.h"
#include "common/ui/Navigator.h"
#include "common/ui/Overlay.h"
#include "common/ui/Paint.h"
#include "common/ui/Widgets.h"
#include "studylog/StudyDataProvider.h"
#include "studylog/StudyReports.h"
#include "studylog/ui/ReportWidgets.h"
#include "studylog/ui/SubjectsScreen.h"
#include "studylog/StudyTimer.h"

namespace orv {

namespace {

using ui::argb;
using ui::textLabel;

// One tracker switch as data: the pair of member pointers lets a single tile class read and write
// any of the settings. The colour is a qint64 because an opaque ARGB value such as 0xFFFFA726 does
// not fit a signed 32-bit int.
struct TrackerRow {
  QString id;
  QString title;
  QString subtitle;
  qint64 color;
  bool (StudyDataProvider::*value)() const;
  void (StudyDataProvider::*set)(bool);
};

// Built once on the first call; the list order is the order on screen. A tracker added here also
// needs a mark in badgeText(), or it gets the first letter of its name.
const QList<TrackerRow>& trackerRows() {
  static const QList<TrackerRow> rows = {
      {trackers::kMcqs, QStringLiteral("MCQs"), QStringLiteral("Track multiple-choice sessions"), 0xFFFFA726,
       &StudyDataProvider::mcqsEnabled, &StudyDataProvider::setMcqsEnabled},
      {trackers::kRunning, QStringLiteral("Running"), QStringLiteral("Log your running sessions"), 0xFF26C6DA,
       &StudyDataProvider::runningEnabled, &StudyDataProvider::setRunningEnabled},
      {trackers::kWorkout, QStringLiteral("Workout"), QStringLiteral("Track gym & exercise time"), 0xFFAB47BC,
       &StudyDataProvider::workoutEnabled, &StudyDataProvider::setWorkoutEnabled},
      {trackers::kRecall, QStringLiteral("Orvane Recall"), QStringLiteral("Global spaced repetition"), 0xFF4CAF50,
       &StudyDataProvider::orvaneRecallEnabled, &StudyDataProvider::setRecallTrackerEnabled},
  };
  return rows;
}

// The letter or tracker mark of a badge.
QString badgeText(const Subject& s) {
  // The ids are tested before the name, so a tracker keeps its mark whatever it is called.
  if (s.id == trackers::kMcqs) return QStringLiteral("?");
  if (s.id == trackers::kRunning) return QStringLiteral("R");
  if (s.id == trackers::kWorkout) return QStringLiteral("W");
  if (s.id == trackers::kRecall) return QStringLiteral("❖");
  const QString name = s.name.trimmed();
  // A name of nothing but spaces gives the bullet; " anatomy" gives "A".
  return name.isEmpty() ? QStringLiteral("•") : name.left(1).toUpper();
}

// One row of the trackers panel; only its switch reacts.
class TrackerToggleTile : public QWidget {
 public:
  // row.id must be an id for which trackerSubject() has a result, as that result is dereferenced
  // here. The on state is fixed at construction: label and badge colours change only when
  // rebuild() makes a new tile.
  TrackerToggleTile(const TrackerRow& row, bool on, std::function<void(bool)> onChanged, QWidget* parent)
      : QWidget(parent), color_(argb(row.color)), on_(on), badge_(badgeText(*trackerSubject(row.id))) {
    setObjectName(QStringLiteral("trackerTile_") + row.id);
    auto* h = new QHBoxLayout(this);
    // The left margin of 52 keeps the labels clear of the badge, which is painted from x 10 to 42
    // and is not part of the layout.
    h->setContentsMargins(52, 8, 8, 8);
    auto* col = new QVBoxLayout;
    col->setSpacing(1);
    col->addWidget(textLabel(row.title, 14, 600, on ? QColor(Qt::white) : QColor(255, 255, 255, 120), this));
    col->addWidget(textLabel(row.subtitle, 11, 400, QColor(255, 255, 255, 100), this));
    h->addLayout(col, 1);
    auto* sw = new ui::ToggleSwitch(color_, this);
    sw->setObjectName(QStringLiteral("trackerSwitch_") + row.id);
    // Set before the connection below, so that the initial state cannot reach the callback as if
    // the user had toggled it.
    sw->setOn(on);
    connect(sw, &ui::ToggleSwitch::toggled, this, [cb = std::move(onChanged)](bool v) { cb(v); });
    h->addWidget(sw);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(10, (height() - 32) / 2.0, 32, 32);
    p.setPen(Qt::NoPen);
    p.setBrush(on_ ? ui::withAlpha(color_, 0.25) : QColor(255, 255, 255, 15));
    p.drawRoundedRect(box, 9, 9);
    p.setPen(on_ ? color_ : QColor(255, 255, 255, 90));
    p.setFont(ui::uiFont(14, 800));
    p.drawText(box, Qt::AlignCenter, badge_);
  }

 private:
  QColor color_;
  bool on_;
  QString badge_;
};

// One entry of the subject list.
class SubjectCard : public QWidget {
 public:
  // Keeps its own copy of the subject, because the list it comes from is local to rebuild() and
  // gone before the first paint.
  SubjectCard(const Subject& subject, bool active, const QString& dayLine, std::function<void()> onPick, QWidget* parent)
      : QWidget(parent), subject_(subject), active_(active), onPick_(std::move(onPick)) {
    setObjectName(QStringLiteral("subjectCard_") + subject.id);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(68);
    const QColor color = argb(subject.colorValue);
    auto* h = new QHBoxLayout(this);
    // The painted badge spans x 14 to 56, so the text starts 14 pixels to its right.
    h->setContentsMargins(70, 10, 16, 10);
    auto* col = new QVBoxLayout;
    col->setSpacing(2);
    auto* name = textLabel(subject.name, 15, active ? 700 : 500, active ? QColor(Qt::white) : QColor(255, 255, 255, 220), this);
    name->setObjectName(QStringLiteral("subjectName"));
    auto* line = textLabel(dayLine, 12, 500, active ? color : QColor(255, 255, 255, 110), this);
    line->setObjectName(QStringLiteral("dayLine"));
    col->addWidget(name);
    col->addWidget(line);
    h->addLayout(col, 1);
  }
  bool isActive() const { return active_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = argb(subject_.colorValue);
    // Inset by a pixel so that the border, which straddles the rectangle's edge, is not clipped by
    // the widget.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (active_) {
      ui::drawBoxShadow(p, r, 16, ui::withAlpha(color, 0.3), 14);
      p.setBrush(ui::horizontalGradient(r, {{0, ui::withAlpha(color, 0.35)}, {1, ui::withAlpha(color, 0.08)}}));
      p.setPen(QPen(ui::withAlpha(color, 0.7), 1.2));
    } else {
      p.setBrush(QColor(255, 255, 255, 10));
      p.setPen(QPen(QColor(255, 255, 255, 18), 1));
    }
    p.drawRoundedRect(r, 16, 16);
    const QRectF badge(14, (height() - 42) / 2.0, 42, 42);
    p.setPen(Qt::NoPen);
    p.setBrush(active_ ? ui::withAlpha(color, 0.6) : ui::withAlpha(color, 0.18));
    p.drawRoundedRect(badge, 12, 12);
    p.setPen(active_ ? QColor(Qt::white) : color);
    p.setFont(ui::uiFont(17, 800));
    p.drawText(badge, Qt::AlignCenter, badgeText(subject_));
    const QRectF mark(width() - 40, (height() - 24) / 2.0, 24, 24);
    if (active_) {
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawEllipse(mark);
      ui::paintGlyph(p, ui::Glyph::Check, mark.adjusted(4, 4, -4, -4), Qt::white);
    } else {
      ui::paintGlyph(p, ui::Glyph::Chevron, mark.adjusted(4, 4, -4, -4), QColor(255, 255, 255, 70));
    }
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Releasing outside the card cancels the pick. The callback closes the sheet this card belongs
    // to, so nothing may follow it here.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onPick_) onPick_();
  }

 private:
  Subject subject_;
  bool active_;
  std::function<void()> onPick_;
};

// The trackers button: neutral while closed, in the accent (turned by 45°) while open.
class TrackersButton : public QWidget {
 public:
  explicit TrackersButton(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("trackersButton"));
    setToolTip(QStringLiteral("Trackers"));
    setFixedSize(40, 40);
    setCursor(Qt::PointingHandCursor);
  }
  // t runs from 0 (closed) to 1 (open) and drives both the colour mix and the rotation.
  void setProgress(double t) {
    t_ = t;
    update();
  }
  // Set by the owner; while it is empty, clicks do nothing.
  std::function<void()> onClick;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = ui::currentTheme().accent;
    const QColor neutral(255, 255, 255, 20);
    // Blends each channel linearly, alpha included: at t_ 0 the result is a, at 1 it is b, and at
    // 0.5 it is halfway between.
    auto mix = [&](const QColor& a, const QColor& b) {
      return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t_, a.greenF() + (b.greenF() - a.greenF()) * t_,
                              a.blueF() + (b.blueF() - a.blueF()) * t_, a.alphaF() + (b.alphaF() - a.alphaF()) * t_);
    };
    p.setBrush(mix(neutral, ui::withAlpha(accent, 0.2)));
    p.setPen(QPen(mix(QColor(255, 255, 255, 30), accent), 1));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    // Moves the origin to the centre, turns, and moves it back, so the glyph spins in place. The
    // frame is already drawn by now and stays upright.
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(45.0 * t_);
    p.translate(-width() / 2.0, -height() / 2.0);
    ui::paintGlyph(p, ui::Glyph::Tune, QRectF(10, 10, 20, 20), mix(QColor(255, 255, 255, 200), accent));
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && onClick) onClick();
  }

 private:
  double t_ = 0;
};

// Holds the sheet's state. Everything rebuild() touches is created in the constructor before its
// first call at the end, and that order must be kept.
class FocusOnPanel : public ui::BlurPanel {
 public:
  FocusOnPanel(StudyDataProvider& study, StudyTimer& timer, QPointer<Navigator> navigator)
      : study_(&study), timer_(&timer), navigator_(std::move(navigator)) {
    setObjectName(QStringLiteral("focusOnSheet"));
    setCornerRadius(28);
    setFill(QColor(0x16, 0x16, 0x22, 235));
    // Needed before the first rebuild(), which asks for each subject's seconds on this day.
    dayKey_ = todayKey();
    auto* col = new QVBoxLayout(this);
    const int m = shadowMargin();
    col->setContentsMargins(m + 20, m + 10, m + 20, m + 16);
    col->setSpacing(12);

    auto* handle = new QWidget(this);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background:rgba(255,255,255,60);border-radius:2px;"));
    col->addWidget(handle, 0, Qt::AlignHCenter);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(textLabel(QStringLiteral("Focus On"), 22, 800, Qt::white, this));
    titles->addWidget(textLabel(QStringLiteral("What are you studying?"), 13, 400, QColor(255, 255, 255, 140), this));
    header->addLayout(titles, 1);
    button_ = new TrackersButton(this);
    button_->onClick = [this] { toggleTrackers(); };
    header->addWidget(button_, 0, Qt::AlignTop);
    col->addLayout(header);

    trackers_ = new ui::ReportCard(QString(), this);
    trackers_->setObjectName(QStringLiteral("trackersPanel"));
    // A height limit of 0 hides the panel without removing it from the layout; the animation then
    // raises the limit.
    trackers_->setMaximumHeight(0);
    col->addWidget(trackers_);

    anim_ = new QVariantAnimation(this);
    anim_->setDuration(280);
    anim_->setEasingCurve(ui::cubicBezier(0.42, 0, 0.58, 1));
    anim_->setStartValue(0.0);
    anim_->setEndValue(1.0);
    // The size hint is read again on each tick, so the movement follows content that changes
    // meanwhile. With a hint of 240, t 0.5 gives a limit of 120.
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      const double t = v.toDouble();
      trackers_->setMaximumHeight(int(t * trackers_->sizeHint().height()));
      button_->setProgress(t);
    });

    list_ = new QWidget;
    // rebuild() casts list_->layout() to QVBoxLayout without a check, so the layout must be of
    // this type and exist before the first call.
    new QVBoxLayout(list_);
    auto* scroll = ui::transparentScrollArea(list_, this);
    scroll->setObjectName(QStringLiteral("subjectList"));
    col->addWidget(scroll, 1);

    auto* manage = new ui::FlatButton(QStringLiteral("✏️  Manage Subjects"), this);
    manage->setObjectName(QStringLiteral("manageSubjects"));
    connect(manage, &ui::FlatButton::clicked, this, [this] { manageSubjects(); });
    col->addWidget(manage);

    connect(study_, &StudyDataProvider::changed, this, [this] { rebuild(); });
    // The button reads the accent while painting, so a repaint is enough for it; tiles and cards
    // are made anew. The day is refreshed on the way, in case midnight has passed.
    connect(&ui::ThemeNotifier::instance(), &ui::ThemeNotifier::themeChanged, this, [this] {
      dayKey_ = todayKey();
      button_->update();
      rebuild();
    });
    rebuild();
  }

  QSize sizeHint() const override { return {560, 620}; }
  bool trackersOpen() const { return open_; }
  QString dayKey() const { return dayKey_; }

 private:
  // open_ must flip before rebuild(), which reads it to decide on the height limit.
  void toggleTrackers() {
    open_ = !open_;
    dayKey_ = todayKey();  // the sheet itself rebuilds
    rebuild();
    anim_->setDirection(open_ ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    // In mid-run the new direction alone turns the movement round from where it stands; start() is
    // needed only from rest, and going backward it begins at the end value.
    if (anim_->state() != QAbstractAnimation::Running) anim_->start();
  }

  // Empties and refills both the trackers panel and the subject list from the study data. Once the
  // study data is gone it leaves the old content standing.
  void rebuild() {
    if (!study_) return;
    // Trackers panel.
    auto* body = trackers_->body();
    ui::clearLayout(body);
    body->setContentsMargins(4, 4, 4, 4);
    body->setSpacing(0);
    const auto& rows = trackerRows();
    for (int i = 0; i < rows.size(); ++i) {
      // Copied, so that the callback below has its own row and does not refer to a loop variable.
      const TrackerRow row = rows[i];
      // The callback gets a guarded pointer of its own, so a toggle after the study data is
      // destroyed does nothing.
      QPointer<StudyDataProvider> study = study_;
      // The row's member pointers do the work: for the MCQs row this reads mcqsEnabled(), and a
      // toggle calls setMcqsEnabled(on).
      auto* tile = new TrackerToggleTile(row, (study_->*row.value)(), [study, row](bool on) {
        if (study) (study->*row.set)(on);
      }, trackers_);
      body->addWidget(tile);
      // Lines go between tiles only, so four rows get three lines.
      if (i + 1 < rows.size()) {
        auto* line = new QWidget(trackers_);
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background:rgba(255,255,255,15);"));
        body->addWidget(line);
      }
    }
    // Open and at rest, the panel has no limit, so new content is not cut to the height of the
    // last tick. While the animation runs, its ticks own the limit.
    if (open_ && anim_->state() != QAbstractAnimation::Running) trackers_->setMaximumHeight(QWIDGETSIZE_MAX);

    // Subject list.
    auto* lay = static_cast<QVBoxLayout*>(list_->layout());
    ui::clearLayout(lay);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(10);
    const QList<Subject> subjects = study_->selectableSubjects();
    if (subjects.isEmpty()) {
      auto* empty = textLabel(QStringLiteral("No subjects yet.\nTap ✏️ below to add one."), 14, 500,
                              QColor(255, 255, 255, 140), list_);
      empty->setObjectName(QStringLiteral("emptyText"));
      empty->setAlignment(Qt::AlignCenter);
      // Together with the stretch at the end of the function, this centres the notice vertically.
      lay->addStretch();
      lay->addWidget(empty);
    }
    // May hold no id, in which case no card is drawn as active.
    const auto active = study_->activeSubjectId();
    for (const Subject& s : subjects) {
      const QString line = reports::dayLineText(study_->subjectSecondsOn(s.id, dayKey_));
      // The subject is captured by value because the card outlives the local list.
      lay->addWidget(new SubjectCard(s, active && *active == s.id, line, [this, s] { pick(s); }, list_));
    }
    lay->addStretch();
  }

  // The study data and the timer must name the same subject, so both are set before the sheet
  // closes. Either may be gone and is then skipped.
  void pick(const Subject& s) {
    if (study_) study_->setActiveSubject(s.id);
    if (timer_) timer_->focusOn(s.id, s.name);
    ui::closeEnclosingLayer(this);
  }

  // The sheet closes before the subjects screen is pushed, so the screen does not open beneath it.
  // Without a navigator the sheet only closes.
  void manageSubjects() {
    QPointer<Navigator> nav = navigator_;
    ui::closeEnclosingLayer(this);
    if (nav && study_) nav->push(createSubjectsScreen(*study_), QStringLiteral("SubjectsScreen"));
  }

  // None of these three is owned; each turns null when its object is destroyed, hence the tests
  // before use.
  QPointer<StudyDataProvider> study_;
  QPointer<StudyTimer> timer_;
  QPointer<Navigator> navigator_;
  TrackersButton* button_;
  ui::ReportCard* trackers_;
  QWidget* list_;
  QVariantAnimation* anim_;
  // The day whose study times the cards show, taken again when the trackers are toggled or the
  // theme changes.
  QString dayKey_;
  // The state aimed for: it flips at the click, while the panel may still be moving.
  bool open_ = false;
};

}  // namespace

void openFocusOnSheet(AppContext& app, QWidget* context) {
  if (!context) return;
  QPointer<Navigator> nav = Navigator::of(context);
  // A context that Navigator::of() finds none for, such as one outside the page stack, falls back
  // to a navigator anywhere in its window. It may still be null, which costs only the Manage
  // Subjects screen.
  if (!nav && context->window()) nav = context->window()->findChild<Navigator*>();
  ui::LayerOptions options;
  options.maxHeightFraction = 0.75;
  options.durationMs = 250;
  auto* panel = new FocusOnPanel(app.studyData(), app.studyTimer(), nav);
  ui::showBottomSheet(context, panel, options);  // deletes the panel when context is gone
}

}  // namespace orv
