/*
 * Opens the bottom sheets for sharing a progress card and for picking the daily mascot. Each
 * opener gathers figures into a card data struct and hands ShareSheet a builder, which makes a
 * fresh card whenever the character or pose changes. Pressing the share button captures the
 * current card as PNG, writes it to disk and copies the caption. The daily sheet differs in that
 * it waits for a review count before opening and fills in the hourly chart once the sheet is up.
 * Since sheets can close while work is pending, the callbacks hold QPointers and test them before
 * use.
 */
#include "studylog/ui/ShareDialogs.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "common/Clock.h"
#include "common/DayKeys.h"
#include "common/Diagnostics.h"
#include "common/ui/AppContext.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Capture.h"
#include "common/ui/Fonts.h"
#include "common/ui/NetworkOrAssetImage.h"
#include "common/ui/Overlay.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/Widgets.h"
#include "progression/MascotProvider.h"
#include "studylog/RecallBridge.h"
#include "studylog/ShareExport.h"
#include "studylog/StudyDataProvider.h"
#include "studylog/StudyReports.h"
#include "studylog/ui/ReportWidgets.h"
#include "studylog/ui/ShareCards.h"
#include "studylog/StudyTimer.h"

namespace orv {

namespace {

using namespace ui;
const QColor kAmberAccent(0xFF, 0xD7, 0x40);

// A tile of the character or pose row: the image, an optional label, the selection look.
class MascotTile : public QWidget {
 public:
  MascotTile(const QString& image, const QString& label, bool selected, QSize size, std::function<void()> onTap,
             QWidget* parent)
      : QWidget(parent), image_(image), label_(label), selected_(selected), onTap_(std::move(onTap)) {
    // A label adds an 18-pixel strip under the picture.
    setFixedSize(size.width(), size.height() + (label.isEmpty() ? 0 : 18));
    setCursor(Qt::PointingHandCursor);
  }
  bool selected() const { return selected_; }
  void tap() {
    if (onTap_) onTap_();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Uses the width for both sides, so tiles are expected to be square above the label, whose
    // strip starts at width() + 2.
    const QRectF box(1, 1, width() - 2, width() - 2);
    p.setPen(selected_ ? QPen(kAmberAccent, 2) : QPen(QColor(255, 255, 255, 31), 1));
    p.setBrush(selected_ ? withAlpha(kAmberAccent, 0.10) : QColor(255, 255, 255, 10));
    p.drawRoundedRect(box, 12, 12);
    const QImage img = loadAssetImage(image_, QSize(width() * 2, width() * 2));
    if (!img.isNull()) {
      // Fits the picture into 80 percent of the box without distorting it, which leaves a margin
      // inside the border.
      const QSizeF s = QSizeF(img.size()).scaled(box.size() * 0.8, Qt::KeepAspectRatio);
      p.drawImage(QRectF(box.center().x() - s.width() / 2, box.center().y() - s.height() / 2, s.width(), s.height()), img);
    }
    if (!label_.isEmpty()) {
      p.setFont(uiFont(10, 700));
      p.setPen(selected_ ? kAmberAccent : QColor(255, 255, 255, 97));
      p.drawText(QRectF(0, width() + 2, width(), 16), Qt::AlignCenter, label_);
    }
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) tap();
  }

 private:
  QString image_, label_;
  bool selected_;
  std::function<void()> onTap_;
};

// Falls back in steps: the chosen pack, then the equipped one, then the provider's default. An id
// that no longer resolves therefore still yields a pack to draw.
MascotPack previewPack(const MascotProvider& mascot, const QString& selected) {
  if (auto p = mascot.packById(selected)) return *p;
  if (auto p = mascot.packById(mascot.equippedId())) return *p;
  return mascot.currentPackOrDefault();
}

// The sheet's character and pose choice, and the two tile rows that change it.
struct MascotChoice {
  // The tile callbacks capture this struct by address, so it must stay in place for as long as the
  // tiles exist: ShareSheet holds it as a member, the picker behind a shared_ptr.
  QString packId;
  OrvyPose pose = OrvyPose::achieved;

  // Adds the rows to col; onChange redraws whoever shows the choice.
  void addRows(QWidget* parent, QVBoxLayout* col, const MascotProvider& mascot, bool alwaysCharacters, QSize packTile,
               QSize poseTile, std::function<void()> onChange) {
    const MascotPack pack = previewPack(mascot, packId);
    // Not every pack need offer the pose picked earlier. Storing the resolved one keeps the
    // highlighted tile, image() and the value applied later in agreement.
    pose = share::resolvePose(pack, pose);  // stored, not only shown
    const auto owned = ownedPacks(mascot);
    // The share sheets leave the character row out when fewer than two packs are owned, as there
    // is nothing to choose; the picker shows it regardless.
    if (alwaysCharacters || owned.size() >= 2) {
      col->addWidget(textLabel(alwaysCharacters ? QStringLiteral("Choose Character") : QStringLiteral("Character"), 14,
                               700, Qt::white, parent));
      auto* row = new QHBoxLayout;
      row->setSpacing(10);
      for (const auto& p : owned) {
        const QString id = p.id;
        // Selection compares with the resolved pack, not packId, so after a fallback the tile of
        // the pack in use is highlighted. The callback stores the id before onChange, because the
        // redraw reads it.
        auto* tile = new MascotTile(p.imageForPose(OrvyPose::normal), QString(), id == pack.id, packTile,
                                    [this, id, onChange] {
                                      packId = id;
                                      onChange();
                                    },
                                    parent);
        tile->setObjectName(QStringLiteral("packTile_") + id);
        row->addWidget(tile);
      }
      row->addStretch();
      col->addLayout(row);
    }
    col->addWidget(textLabel(alwaysCharacters ? QStringLiteral("Choose Pose") : QStringLiteral("Pose"), 14, 700,
                             Qt::white, parent));
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    for (OrvyPose p : share::availablePoses(pack)) {
      auto* tile = new MascotTile(pack.imageForPose(p), share::poseLabel(p), p == pose, poseTile,
                                  [this, p, onChange] {
                                    pose = p;
                                    onChange();
                                  },
                                  parent);
      tile->setObjectName(QStringLiteral("poseTile_") + poseName(p));
      row->addWidget(tile);
    }
    row->addStretch();
    col->addLayout(row);
  }
  // Call after addRows, which may still replace the pose with one the pack offers.
  QString image(const MascotProvider& mascot) const { return previewPack(mascot, packId).imageForPose(pose); }
};

// A sheet panel: near-black, rounded top corners.
class ShareSheetPanel : public QWidget {
 public:
  explicit ShareSheetPanel(QColor fill) : fill_(fill) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF r = rect();
    // Extends the shape 40 pixels below the widget. That is more than the radius of 28, so the
    // lower corners are cut off and the bottom edge looks straight.
    path.addRoundedRect(r.adjusted(0, 0, 0, 40), 28, 28);
    p.fillPath(path, fill_);
  }

 private:
  QColor fill_;
};

QWidget* dragHandle(QWidget* parent) {
  auto* h = new QWidget(parent);
  h->setFixedSize(40, 4);
  h->setStyleSheet(QStringLiteral("background:rgba(255,255,255,60);border-radius:2px;"));
  return h;
}

// The share sheets: character and pose, the live card, "Share to Social".
class ShareSheet : public ShareSheetPanel {
 public:
  using CardBuilder = std::function<ShareCard*(const QString& mascotImage)>;
  // caption is a function because it is evaluated when the user shares, not when the sheet opens.
  // builder receives the mascot image and returns a new card, which the sheet takes over.
  ShareSheet(MascotProvider& mascot, const QString& title, std::function<QString()> caption, CardBuilder builder,
             QColor buttonColor, bool daily)
      : ShareSheetPanel(QColor(0x0A0A14)), caption_(std::move(caption)), builder_(std::move(builder)), button_(buttonColor),
        daily_(daily) {
    setObjectName(QStringLiteral("shareSheet"));
    mascot_ = &mascot;
    choice_.packId = mascot_->equippedId();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 10, 20, 16);
    col->addWidget(dragHandle(this), 0, Qt::AlignHCenter);
    auto* head = new QHBoxLayout;
    head->addWidget(textLabel(QStringLiteral("✦"), 16, 800, QColor(0xFF, 0xC1, 0x07), this));
    auto* t = textLabel(title, 18, 800, Qt::white, this);
    t->setObjectName(QStringLiteral("sheetTitle"));
    head->addWidget(t, 1);
    auto* close = new GlyphButton(Glyph::Close, QStringLiteral("Close"), this, 34);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &GlyphButton::clicked, this, [this] { closeEnclosingLayer(this); });
    head->addWidget(close);
    col->addLayout(head);
    // Just this body is torn down on a change of choice; the handle, title and close button stay.
    body_ = new QWidget;
    new QVBoxLayout(body_);
    col->addWidget(transparentScrollArea(body_, this), 1);
    // Runs before an opener can set refineCard, so the first card is built without it and the
    // daily opener refines that one itself.
    rebuild();
  }
  // Asks for a generous height; openShareSheet passes the limits on width and on the fraction of
  // the height.
  QSize sizeHint() const override { return {520, 1400}; }
  ShareCard* card() const { return card_; }
  // Replaces the daily card's hours and longest focus once loaded.
  std::function<void(ShareCard*)> refineCard;

  // Clears the body and creates the tile rows, card and button again, then points card_ and share_
  // at the new ones. Pointers to the earlier card must not be kept across a call.
  void rebuild() {
    auto* col = static_cast<QVBoxLayout*>(body_->layout());
    clearLayout(col);
    col->setSpacing(10);
    QPointer<ShareSheet> self(this);
    choice_.addRows(body_, col, *mascot_, false, daily_ ? QSize(54, 54) : QSize(52, 52),
                    daily_ ? QSize(52, 52) : QSize(50, 50), [self] {
                      // The tapped tile's mouse handler is still running here, and rebuilding at
                      // once would remove that tile underneath it. A zero timer puts the rebuild
                      // off until the event loop is back; the QPointer covers a sheet closed in
                      // between.
                      if (self) QTimer::singleShot(0, self, [self] { if (self) self->rebuild(); });
                    });
    // Has to follow addRows, which settles the pose the image is taken from.
    card_ = builder_(choice_.image(*mascot_));
    card_->setParent(body_);
    card_->setFixedSize(340, int(340 / ShareCard::kRatio));
    // The builder starts from figures captured when the sheet opened, so loaded hours are put back
    // on each new card. Without this, changing the pose would bring back the loading arc.
    if (refineCard) refineCard(card_);
    col->addWidget(card_, 0, Qt::AlignHCenter);
    share_ = dialogButton(busy_ ? QStringLiteral("Sharing...") : QStringLiteral("Share to Social"), button_, body_);
    share_->setObjectName(QStringLiteral("shareButton"));
    share_->setTextColor(QColor(0x10, 0x10, 0x18));
    // busy_ outlives the button, so a rebuild during sharing yields a disabled button with the
    // matching label.
    share_->setEnabled(!busy_);
    connect(share_, &FlatButton::clicked, this, [this] { shareCard(); });
    col->addWidget(share_);
    col->addStretch();
  }

 private:
  void setBusy(bool busy) {
    busy_ = busy;
    if (share_) {
      share_->setText(busy ? QStringLiteral("Sharing...") : QStringLiteral("Share to Social"));
      share_->setEnabled(!busy);
    }
  }

  // Captures the card as it is on screen, then passes the PNG and caption to saveShareImage. Every
  // way out after this point restores the button if the sheet still exists.
  void shareCard() {
    if (busy_ || !card_ || !card_->isVisible()) return;  // no rendered card: nothing to capture
    setBusy(true);
    // The sheet may be gone by the time saving returns or throws, so members are touched after
    // that only through this pointer.
    QPointer<ShareSheet> self(this);
    try {
      const QByteArray png = captureWidgetPng(card_, QRect(), 1.0);
      // An empty capture ends quietly: nothing is written and the clipboard keeps its content.
      if (png.isEmpty()) {
        setBusy(false);
        return;
      }
      const QString caption = caption_();
      saveShareImage(png, caption, this);
    } catch (const std::exception& e) {
      if (self) showSnack(this, QStringLiteral("Could not share: ") + errorText(e));
    }
    if (self) setBusy(false);
  }

  std::function<QString()> caption_;
  CardBuilder builder_;
  QColor button_;
  bool daily_;
  QPointer<MascotProvider> mascot_;
  MascotChoice choice_;
  QWidget* body_;
  // Child of body_, replaced by each rebuild().
  ShareCard* card_ = nullptr;
  FlatButton* share_ = nullptr;
  bool busy_ = false;
};

void openShareSheet(QWidget* context, ShareSheet* sheet) {
  LayerOptions options;
  options.maxHeightFraction = 0.92;
  options.maxWidth = 560;
  showBottomSheet(context, sheet, options);
}

// QMap iterates in key order, so the pairs come out sorted by subject id, not by time.
QList<QPair<QString, double>> sumsOf(const QMap<QString, double>& map) {
  QList<QPair<QString, double>> out;
  for (auto it = map.begin(); it != map.end(); ++it) out.append({it.key(), it.value()});
  return out;
}

// The weekly and monthly sheets: a fixed caption and a card of the given figures.
template <class Card, class Data>
void openGrindSheet(MascotProvider& mascot, QWidget* context, const QString& title, const QString& caption,
                    const Data& d) {
  openShareSheet(context, new ShareSheet(mascot, title, [caption] { return caption; },
                                         [d](const QString& image) {
                                           // Each card starts from the copy of d held by the
                                           // builder, with just the mascot replaced, so the
                                           // caller's figures need not outlive the call.
                                           Data data = d;
                                           data.mascot = image;
                                           return new Card(data);
                                         },
                                         primaryColor(), false));
}

}  // namespace

// Writes the file first: if that throws, the clipboard stays untouched and no success message
// appears. The exception goes to the caller, and ShareSheet::shareCard turns it into a message.
void saveShareImage(const QByteArray& png, const QString& caption, QWidget* context) {
  share::writeShareImage(png, share::shareImageFolder(), Clock::instance().nowMs());  // throws: nothing written
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(caption);
  // The context may have been closed meanwhile; the file and caption are done by then, so only the
  // message is skipped.
  if (isMounted(context)) showSnack(context, QStringLiteral("✓  Saved to Downloads! Caption copied 📋"));
}

// Collects the day's figures in a coroutine, because the review count has to be awaited; the sheet
// opens after that, not before this function returns.
void openDailyShare(AppContext& app, QWidget* context, const QDateTime& shownDate) {
  QPointer<QWidget> ctx(context);
  QPointer<StudyTimer> timer(&app.studyTimer());
  QPointer<StudyDataProvider> study(&app.studyData());
  // The lambda captures nothing and takes its state as parameters, since parameters are kept in
  // the coroutine frame while captures would vanish with the temporary lambda at the first
  // suspension. app is still a reference and must outlive the wait.
  [](AppContext& app, QPointer<QWidget> ctx, QPointer<StudyTimer> timer, QPointer<StudyDataProvider> study,
     QDate day) -> QCoro::Task<void> {
    if (!timer || !study) co_return;
    const QDate today = Clock::instance().today();
    DailyCardData d;
    d.name = reports::reportDisplayName(app.services().auth, *app.services().prefs);
    d.day = day;
    d.isToday = day == today;
    d.accent = primaryColor();
    const auto seconds = reports::timerDaySeconds(timer->readings(), today);
    // Manually entered sessions are added to the timer's seconds: 3600 timed and 1800 manual make
    // 5400. Other sessions in the list are skipped.
    qint64 manual = 0;
    for (const auto& s : study->sessionsForDay(dayKey(day)))
      if (s.isManual) manual += s.durationSeconds;
    d.focusedSeconds = seconds(day) + manual;
    d.mcqs = study->mcqsForDay(dayKey(day));
    int cards = 0;
    // A failed lookup must not block sharing. The count stays 0, and the card then leaves out its
    // cards tile.
    try {
      cards = co_await app.recallBridge().dailyReviewsFor(day);
    } catch (...) {
    }
    // The screen, timer or data may have gone away during the wait, so all are checked again
    // before use.
    if (!ctx || !isMounted(ctx) || !timer || !study) co_return;
    d.cards = cards;
    d.subjectSeconds = sumsOf(study->subjectSecondsForDay(dayKey(day)));
    // Every subject, archived ones and the trackers included, so that no row shows a raw id.
    d.subjects = study->allSubjectsWithTrackers();
    const QMap<QDate, qint64> totals = timer->readings().dayTotals;
    // The lambda refers to the local totals, which is fine as the call hands back a plain number
    // and keeps nothing in d.
    d.streak = share::dailyShareStreak(day, today, d.focusedSeconds, [&totals](QDate x) { return totals.value(x, 0); });
    const QDate shown = day;
    // Asks for today's date when the user shares, so a sheet left open past midnight gets a
    // caption for the new date, while d.isToday stays as it was at opening.
    auto caption = [d]() {
      return share::dailyCaption(d.focusedSeconds, d.day, Clock::instance().today());
    };
    auto* sheet = new ShareSheet(app.mascot(), QStringLiteral("Share Your Grind"), caption,
                                 [d](const QString& image) {
                                   DailyCardData data = d;
                                   data.mascot = image;
                                   return new DailyShareCard(data);
                                 },
                                 d.accent, true);
    openShareSheet(ctx, sheet);
    // The hours and the longest focus arrive after the sheet is shown.
    QPointer<ShareSheet> s(sheet);
    // Runs once control is back in the event loop. With sheet as the context object, Qt drops the
    // call if the sheet is destroyed first.
    QTimer::singleShot(0, sheet, [s, timer, shown] {
      if (!s || !timer) return;
      const QList<qint64> hourly = timer->hourlySecondsOn(shown);
      const qint64 longest = timer->longestSessionOn(shown);
      // Stored as a function so that rebuild() can apply the same figures to later cards; the call
      // below covers the card already shown.
      s->refineCard = [hourly, longest](ShareCard* card) {
        // The cast holds because this sheet's builder creates nothing but DailyShareCard.
        auto* daily = static_cast<DailyShareCard*>(card);
        DailyCardData data = daily->data();
        data.hourly = hourly;
        data.longestSeconds = longest;
        data.loading = false;
        daily->setData(data);
      };
      s->refineCard(s->card());
    });
  }(app, ctx, timer, study, shownDate.date());
}

// Copies the finished week figures into the card data. The caption is composed here, at opening,
// and does not change while the sheet is up.
void openWeeklyShare(AppContext& app, QWidget* context, const reports::WeekFigures& f) {
  WeeklyCardData d;
  d.name = reports::reportDisplayName(app.services().auth, *app.services().prefs);
  d.days = f.dates;
  d.hours = f.dayHours;
  d.totalHours = f.totalHours;
  d.averageHours = f.dailyAverage;
  d.mcqs = f.totalMcqs;
  d.mcqsPerDay = f.mcqs;
  d.cards = f.totalCards;
  d.subjectSeconds = f.subjects.study;
  d.subjects = app.studyData().allSubjectsWithTrackers();
  d.accent = primaryColor();
  openGrindSheet<WeeklyShareCard>(app.mascot(), context, QStringLiteral("Share Weekly Grind"),
                                  share::weeklyCaption(f.totalHours, f.totalMcqs, f.totalCards), d);
}

void openMonthlyShare(AppContext& app, QWidget* context, const reports::MonthFigures& f) {
  MonthlyCardData d;
  d.name = reports::reportDisplayName(app.services().auth, *app.services().prefs);
  // The first day of the span both names the month and sets the blank cells before the calendar's
  // first day.
  d.month = f.span.first;
  d.totalSeconds = f.totalSeconds;
  d.studyDays = f.studyDays;
  d.bestStreak = f.bestStreak;
  d.mcqs = f.totalMcqs;
  d.cards = f.totalCards;
  d.days = f.days;
  // The month's own maximum becomes the full-colour mark, so shades compare days within this
  // month, not across months.
  d.heatScale = f.heatMax;
  d.subjectSeconds = f.subjects.study;
  d.subjects = app.studyData().allSubjectsWithTrackers();
  d.accent = primaryColor();
  openGrindSheet<MonthlyShareCard>(
      app.mascot(), context, QStringLiteral("Share Monthly Stats"),
      share::monthlyCaption(f.totalSeconds, f.span.first, f.studyDays, f.bestStreak, f.totalMcqs, f.totalCards), d);
}

// An empty packId means the equipped character. Choices stay in the sheet until Apply is pressed;
// closing it otherwise leaves apply uncalled.
void openDailyMascotPicker(MascotProvider& mascot, QWidget* context, const std::optional<QString>& packId,
                           const QString& pose, std::function<void(std::optional<QString> packId, QString pose)> apply) {
  auto* panel = new ShareSheetPanel(QColor(0x0F0F1A));
  panel->setObjectName(QStringLiteral("mascotPicker"));
  // Shared by the tile rows and the Apply handler, so both see the latest choice.
  auto choice = std::make_shared<MascotChoice>();
  choice->packId = packId.value_or(mascot.equippedId());
  // An unknown or empty pose name falls back to achieved.
  choice->pose = poseFromName(pose).value_or(OrvyPose::achieved);
  auto* col = new QVBoxLayout(panel);
  col->setContentsMargins(20, 10, 20, 18);
  QPointer<MascotProvider> m(&mascot);
  // The function needs to call itself again after a tap. It holds itself through a weak_ptr,
  // because a shared_ptr inside its own closure would form a cycle and keep it alive for good.
  auto rows = std::make_shared<std::function<void()>>();
  auto* holder = new QWidget(panel);
  new QVBoxLayout(holder);
  *rows = [holder, choice, m, again = std::weak_ptr<std::function<void()>>(rows)] {
    auto* lay = static_cast<QVBoxLayout*>(holder->layout());
    clearLayout(lay);
    if (!m) return;
    choice->addRows(holder, lay, *m, true, QSize(60, 60), QSize(58, 58), [holder, again] {
      // Waits for the tapped tile's handler to finish before the rows are replaced. With holder as
      // context the call is dropped when the panel goes, and lock() covers a function already
      // released.
      QTimer::singleShot(0, holder, [again] {
        if (auto f = again.lock()) (*f)();
      });
    });
  };
  col->addWidget(dragHandle(panel), 0, Qt::AlignHCenter);
  col->addWidget(holder);
  (*rows)();
  auto* applyButton = dialogButton(QStringLiteral("Apply"), kAmberAccent, panel);
  applyButton->setObjectName(QStringLiteral("applyButton"));
  applyButton->setTextColor(QColor(0x10, 0x10, 0x18));
  // rows is not used in the body; capturing it keeps the rebuild function alive as long as this
  // connection exists.
  QObject::connect(applyButton, &FlatButton::clicked, panel, [panel, choice, m, apply, rows] {
    std::optional<QString> pack;
    // Reports a pack only if it differs from the equipped one. With A equipped, picking B reports
    // B, while picking A reports no pack, the same form that means the equipped character on the
    // way in.
    if (m && choice->packId != m->equippedId()) pack = choice->packId;
    if (apply) apply(pack, poseName(choice->pose));
    closeEnclosingLayer(panel);
  });
  col->addWidget(applyButton);
  LayerOptions options;
  options.maxHeightFraction = 0.9;
  showBottomSheet(context, panel, options);
}

}  // namespace orv
