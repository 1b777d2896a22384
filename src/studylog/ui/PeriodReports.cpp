// The weekly and monthly reports: one rolling seven-day window or one calendar
// month, stepped back with the arrows.
#include <QGridLayout>
#include <QHelpEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "common/Clock.h"
#include "common/DayKeys.h"
#include "common/ui/AppContext.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Fonts.h"
#include "common/ui/Palette.h"
#include "studylog/BreaksProvider.h"
#include "studylog/RecallBridge.h"
#include "studylog/StudyDataProvider.h"
#include "studylog/StudyReports.h"
#include "studylog/ui/ReportPage.h"
#include "studylog/ui/ReportWidgets.h"
#include "studylog/ui/Reports.h"
#include "studylog/ui/ShareDialogs.h"
#include "studylog/StudyTimer.h"

namespace orv {

namespace {

using namespace ui;
using reports::oneDecimal;


// Uses English month names whatever the system locale, as in "Mar 3 – Mar 9". The year is left
// out, even for a span that crosses New Year.
QString rangeText(QDate first, QDate last) {
  const QLocale en(QLocale::English);
  return en.toString(first, QStringLiteral("MMM d")) + QStringLiteral(" – ") + en.toString(last, QStringLiteral("MMM d"));
}

// Equal stretch gives each tile the same share of the width. The row has no parent until the
// caller adds it to the page's column.
QHBoxLayout* tilesRow(const QList<QWidget*>& tiles) {
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  for (auto* t : tiles) row->addWidget(t, 1);
  return row;
}

// The subject ring and legend shared by both reports.
QWidget* subjectBreakdown(QWidget* page, const QString& heading, const reports::SubjectSplit& split,
                          const QList<Subject>& all, int diameter, double hole) {
  auto* card = new ReportCard(heading, page);
  card->setObjectName(QStringLiteral("subjectBreakdown"));
  // Slices and legend rows are appended in the same pass, so both keep the order of split.study.
  QList<RingSlice> slices;
  QList<QWidget*> legend;
  for (const auto& [id, secs] : split.study) {
    // A subject without time gets neither a slice nor a legend row.
    if (secs <= 0) continue;
    const Subject s = reports::reportSubjectOf(all, id);
    // The share is taken of studyTotal, so 1800 of 7200 seconds is a quarter. Both callers make
    // this card only when studyTotal is above zero.
    slices.append({secs, argb(s.colorValue), reports::sharePercentLabel(secs, split.studyTotal, 0.1)});
    legend.append(legendRow(argb(s.colorValue), s.name, reports::formatHoursMinutes(qint64(secs)), card));
  }
  card->body()->addWidget(ringWithLegend(new RingChart(slices, diameter, hole), legend, 300, card));
  return card;
}

// The ring compares hours only; the distance appears just as a text line. Both callers ask for the
// card only if one of the two times is above zero, so sum is not zero when a share is taken: 1.5 h
// running and 0.5 h workout give three quarters and one quarter.
QWidget* physicalCard(QWidget* page, double runningHours, double workoutHours, double km, const QString& kmSuffix) {
  auto* card = new ReportCard(QStringLiteral("PHYSICAL HEALTH"), page);
  card->setObjectName(QStringLiteral("physicalCard"));
  const double sum = runningHours + workoutHours;
  QList<RingSlice> ring;
  QList<QWidget*> rows;
  if (runningHours > 0) {
    ring.append({runningHours, palette::cyan400, reports::sharePercentLabel(runningHours, sum)});
    rows.append(legendRow(palette::cyan400, QStringLiteral("Running"), reports::hoursMinutesOfHours(runningHours), card));
  }
  if (workoutHours > 0) {
    ring.append({workoutHours, palette::purple400, reports::sharePercentLabel(workoutHours, sum)});
    rows.append(legendRow(palette::purple400, QStringLiteral("Workout"), reports::hoursMinutesOfHours(workoutHours), card));
  }
  // Depends on the distance alone, so it can appear beside a workout with no running time.
  if (km > 0) {
    auto* line = textLabel(QStringLiteral("🏃 ") + oneDecimal(km) + kmSuffix, 13, 600, palette::cyan400, card);
    line->setObjectName(QStringLiteral("kmLine"));
    rows.append(line);
  }
  card->body()->addWidget(ringWithLegend(new RingChart(ring, 140, 35), rows, 300, card));
  return card;
}

// values, dots and labels run in parallel, one entry per day. A day without a caption still needs
// an empty string to keep the others in place.
QWidget* lineCard(QWidget* page, const QString& heading, const QString& name, const QList<double>& values,
                  const QColor& color, double opacity, const QList<bool>& dots, const QStringList& labels) {
  auto* card = new ReportCard(heading, page);
  card->setObjectName(name);
  card->body()->addWidget(new LineChart(values, color, opacity, dots, labels, 120, card));
  return card;
}

// Counts of reviewed cards for a list of days, asked one after another.
QCoro::Task<QMap<QString, int>> loadCardCounts(RecallBridge cards, QList<QDate> days) {
  // The bridge and the days are taken by value, so the coroutine keeps its own copies while it is
  // suspended.
  QMap<QString, int> out;
  // Awaiting inside the loop means one request at a time. If one throws, the whole map is lost and
  // loadCards() keeps the old counts.
  for (const QDate& d : days) out.insert(dayKey(d), co_await cards.dailyReviewsFor(d));
  co_return out;
}

// A report over a span of days stepped back by an offset: the holders it
// watches, the offset and the reviewed-card counts of the shown span.
class PeriodReport : public ReportPage {
 protected:
  // Without breaks, breaks_ stays null; the monthly report is made this way and must not read it.
  // The constructor does not call start(), because cardDays() has no override until the derived
  // class is being constructed.
  PeriodReport(AppContext& app, bool withBreaks) : app_(app) {
    timer_ = &app.studyTimer();
    study_ = &app.studyData();
    if (withBreaks) breaks_ = &app.breaks();
    watch(timer_.data());
    watch(study_.data());
    watch(breaks_.data());
  }
  // The days whose cards are counted, in the order they are asked for.
  virtual QList<QDate> cardDays(int offset) const = 0;
  // To be called from the body of the derived constructor, since it reaches the virtual
  // cardDays(). The page is built at once with the counts at hand, and built again when the new
  // ones arrive.
  void start() {
    rebuildNow();
    loadCards();
  }
  // A positive delta goes back in time. The limit at 0 stops at the current period: from 0,
  // step(-1) stays at 0. The old counts stay in place until the new span's are loaded.
  void step(int delta) {
    offset_ = std::max(0, offset_ + delta);
    start();
  }
  // The counts replace the map only when the same span is still shown.
  void loadCards() {
    // Remembers which span this request is for, to be compared with offset_ when the answer comes.
    const int offset = offset_;
    QPointer<PeriodReport> self(this);
    // The lambda captures nothing and gets everything as parameters. Parameters are copied into
    // the coroutine's frame, whereas captures would live in the lambda object, which is destroyed
    // at the end of this statement while the coroutine may still be waiting.
    [](QPointer<PeriodReport> self, RecallBridge cards, QList<QDate> days, int offset) -> QCoro::Task<void> {
      QMap<QString, int> counts;
      try {
        counts = co_await loadCardCounts(std::move(cards), days);
      } catch (...) {
        // A failed request is dropped silently: the page keeps the counts it had, and the next
        // step asks again.
        co_return;
      }
      // The report may have been destroyed during the wait, which makes self null, or stepped on.
      // After quick steps to 1 and then 2, the answer for 1 is thrown away here.
      if (!self || self->offset_ != offset) co_return;
      self->cardCounts_ = counts;
      self->scheduleRebuild();
    }(self, app_.recallBridge(), cardDays(offset), offset);
  }

  // A reference kept for later loads and for the share dialogs, so the context must outlive the
  // report.
  AppContext& app_;
  QPointer<StudyTimer> timer_;
  QPointer<StudyDataProvider> study_;
  QPointer<BreaksProvider> breaks_;
  // How many periods back the page is: 0 is the current week or month, 1 the one before. Never
  // negative.
  int offset_ = 0;
  // Reviewed cards by day key; empty until the first load has finished.
  QMap<QString, int> cardCounts_;
};

// ---- weekly -----------------------------------------------------------------------------

class WeeklyReport : public PeriodReport {
 public:
  explicit WeeklyReport(AppContext& app) : PeriodReport(app, true) {
    setObjectName(QStringLiteral("weeklyReport"));
    start();
  }

 private:
  QList<QDate> cardDays(int offset) const override {
    // The window is worked out from today's date on each call, so the same offset means other days
    // after midnight. The order decides only which day is asked for first, as the counts are keyed
    // by day.
    QList<QDate> days = reports::weekWindow(Clock::instance().today(), offset);
    std::reverse(days.begin(), days.end());  // newest first
    return days;
  }

  void build() override {
    // If a source is gone, nothing is added to the page.
    if (!timer_ || !study_ || !breaks_) return;
    const QDate today = Clock::instance().today();
    // Kept in a member because the share button runs long after build() has returned and hands on
    // the figures that are on screen.
    figures_ = reports::weekFigures(timer_->readings(), *study_, breaks_->breaks(), today, offset_, cardCounts_);
    const reports::WeekFigures& f = figures_;
    const QLocale en(QLocale::English);
    column()->addLayout(headerRow(offset_ == 0 ? QStringLiteral("THIS WEEK") : QStringLiteral("PAST WEEK"),
                                  rangeText(f.dates.first(), f.dates.last()), offset_ > 0,
                                  QStringLiteral("Share This Week"), [this] { step(1); }, [this] {
                                    // step() has its own limit, but without this test a click in
                                    // the current week would still rebuild the page and load the
                                    // counts again.
                                    if (offset_ > 0) step(-1);
                                  },
                                  [this] { openWeeklyShare(app_, this, figures_); }));
    const QColor primary = primaryColor();
    QList<QWidget*> tiles{
        figureTile(QStringLiteral("TOTAL"), oneDecimal(f.totalHours) + QLatin1Char('h'), primary,
                   QStringLiteral("tileTotal"), this),
        figureTile(QStringLiteral("DAILY AVG"), oneDecimal(f.dailyAverage) + QLatin1Char('h'), primary,
                   QStringLiteral("tileAverage"), this)};
    // The third tile depends on the MCQs tracker: questions when it is on, break hours when it is
    // off. Break hours appear in the study and break card either way.
    if (study_->mcqsEnabled())
      tiles.append(figureTile(QStringLiteral("MCQs"), QStringLiteral("%1 Qs").arg(f.totalMcqs), palette::orangeAccent,
                              QStringLiteral("tileMcqs"), this));
    else
      tiles.append(figureTile(QStringLiteral("BREAK"), oneDecimal(f.breakHours) + QLatin1Char('h'), palette::tealAccent,
                              QStringLiteral("tileBreak"), this));
    column()->addLayout(tilesRow(tiles));

    // Study hours.
    auto* hours = new ReportCard(QStringLiteral("STUDY HOURS"), this);
    hours->setObjectName(QStringLiteral("studyHours"));
    // Bar heights are fractions of this scale: a 3 h day on a scale of 6 is a bar of 0.5.
    const double scale = reports::weekBarScale(f.largestDay);
    QList<Bar> bars;
    // Relies on the week's figures holding seven entries in dates and dayHours. The flag of a bar
    // is true above 0.05 h, which is three minutes.
    for (int i = 0; i < 7; ++i)
      bars.append(Bar{f.dayHours[i] / scale, f.dayHours[i] > 0.05,
                      en.toString(f.dates[i], QStringLiteral("dddd")) + QStringLiteral(": ") +
                          oneDecimal(f.dayHours[i]) + QLatin1Char('h'),
                      en.toString(f.dates[i], QStringLiteral("ddd")).toUpper()});
    auto* chart = new BarChart(bars, 200, hours);
    chart->setObjectName(QStringLiteral("weekBars"));
    hours->body()->addWidget(chart);
    column()->addWidget(hours);

    // Needs both the tracker switched on and at least one question, so a week of zeros draws no
    // flat line.
    if (study_->mcqsEnabled() && f.totalMcqs > 0) {
      QList<double> values;
      QStringList labels;
      for (int i = 0; i < 7; ++i) {
        values.append(double(f.mcqs[i]));
        labels.append(en.toString(f.dates[i], QStringLiteral("ddd")));
      }
      column()->addWidget(lineCard(this, QStringLiteral("MCQs PER DAY"), QStringLiteral("mcqsPerDay"), values, palette::orangeAccent,
                                   0.25, QList<bool>(7, true), labels));
    }
    const QList<Subject> all = study_->allSubjectsWithTrackers();
    if (f.subjects.studyTotal > 0)
      column()->addWidget(subjectBreakdown(this, QStringLiteral("SUBJECT BREAKDOWN"), f.subjects, all, 140, 35));

    // Study against breaks: always.
    auto* vs = new ReportCard(QStringLiteral("STUDY VS BREAK"), this);
    vs->setObjectName(QStringLiteral("studyVsBreak"));
    const double sum = f.totalHours + f.breakHours;
    QList<RingSlice> ring;
    // Shares are computed only for a part above zero, so sum is above zero here as well.
    if (f.totalHours > 0) ring.append({f.totalHours, primary, reports::sharePercentLabel(f.totalHours, sum)});
    if (f.breakHours > 0) ring.append({f.breakHours, palette::tealAccent, reports::sharePercentLabel(f.breakHours, sum)});
    // With neither study nor breaks, a single grey slice without a label keeps the ring visible;
    // its value of 1 only has to be positive. The legend still lists both rows.
    if (ring.isEmpty()) ring.append({1, withAlpha(QColor(Qt::gray), 0.3), QString()});
    vs->body()->addWidget(ringWithLegend(
        new RingChart(ring, 140, 35),
        {legendRow(primary, QStringLiteral("Study"), reports::hoursMinutesOfHours(f.totalHours), vs),
         legendRow(palette::tealAccent, QStringLiteral("Break"), reports::hoursMinutesOfHours(f.breakHours), vs)},
        300, vs));
    column()->addWidget(vs);

    // Seconds to hours: 5400 become 1.5.
    const double running = f.subjects.runningSeconds / 3600.0;
    const double workout = f.subjects.workoutSeconds / 3600.0;
    if (running > 0 || workout > 0)
      column()->addWidget(physicalCard(this, running, workout, f.totalKm, QStringLiteral(" km this week")));
    // Tested apart from the card above, since a distance can exist without any running time.
    if (f.totalKm > 0) {
      QStringList labels;
      QList<bool> dots;
      for (int i = 0; i < 7; ++i) {
        labels.append(en.toString(f.dates[i], QStringLiteral("ddd")));
        // The weekly line marks each day, even one without a run; the monthly one marks only days
        // with a distance.
        dots.append(true);
      }
      column()->addWidget(lineCard(this, QStringLiteral("KM RUN PER DAY"), QStringLiteral("kmPerDay"), f.km, palette::cyan400,
                                   0.25, dots, labels));
    }
  }

  // The figures of the last build, read by the share button.
  reports::WeekFigures figures_;
};

// ---- monthly -------------------------------------------------------------------------------

// The calendar heat map: seven Sunday-first columns.
class HeatMap : public QWidget {
 public:
  // Copies the figures, so the map does not depend on the report's member, which the next build
  // overwrites.
  HeatMap(const reports::MonthFigures& f, QDate today, QWidget* parent)
      : QWidget(parent), f_(f), today_(today) {
    setObjectName(QStringLiteral("heatMap"));
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override {
    // Adding 6 before dividing rounds up: 5 leading cells and 31 days make 36 slots, and 42 / 7
    // gives 6 rows.
    const int rows = (f_.span.leadingCells + f_.span.dayCount + 6) / 7;
    // 22 pixels on top hold the weekday letters and 30 below hold the legend. At width 420 a cell
    // is 58, so six rows need 22 + 348 + 30 = 400.
    return 22 + rows * cell(w) + 30;
  }
  QSize sizeHint() const override { return {420, heightForWidth(420)}; }
  // dayIndex counts from 0. With 5 leading cells the 3rd of the month has index 2 and slot 7, so
  // it opens the second row. The inset of 2 on each side leaves a gap of 4 between squares.
  // Painting and tooltips both use this rectangle.
  QRectF cellRect(int dayIndex) const {
    const int c = cell(width());
    const int slot = f_.span.leadingCells + dayIndex;
    const qreal x0 = (width() - 7 * c) / 2.0;
    return QRectF(x0 + (slot % 7) * c + 2, 22 + (slot / 7) * c + 2, c - 4, c - 4);
  }

 protected:
  bool event(QEvent* e) override {
    // The text is set just before the base class handles the event, because the base class shows
    // whatever text is set at that moment.
    if (e->type() == QEvent::ToolTip) {
      auto* help = static_cast<QHelpEvent*>(e);
      for (int i = 0; i < f_.days.size(); ++i)
        if (cellRect(i).contains(help->pos())) {
          const auto& d = f_.days[i];
          setToolTip(QLocale(QLocale::English).toString(d.date, QStringLiteral("MMM d")) + QStringLiteral(": ") +
                     oneDecimal(d.seconds / 3600.0) + QLatin1Char('h'));
          return QWidget::event(e);
        }
      // Between the squares the text is cleared, or the last day's tooltip would show there.
      setToolTip(QString());
    }
    return QWidget::event(e);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = primaryColor();
    const int c = cell(width());
    // The same formula as in cellRect(), so the letters stand over their columns; change both
    // together.
    const qreal x0 = (width() - 7 * c) / 2.0;
    p.setFont(uiFont(11, 700));
    p.setPen(QColor(255, 255, 255, 120));
    const char* letters[] = {"S", "M", "T", "W", "T", "F", "S"};
    for (int i = 0; i < 7; ++i) p.drawText(QRectF(x0 + i * c, 0, c, 18), Qt::AlignCenter, QString::fromLatin1(letters[i]));
    for (int i = 0; i < f_.days.size(); ++i) {
      const auto& d = f_.days[i];
      const QRectF r = cellRect(i);
      const double t = reports::heatIntensity(d.seconds, f_.heatMax);
      QColor fill;
      // A day without study gets a neutral fill, so it differs from a day with very little, which
      // has at least a faint tint.
      if (d.seconds == 0) {
        fill = QColor(255, 255, 255, 10);
      } else {
        // Opacity starts at 0.2 and rises with the intensity: t 0.5 gives 0.6 and t 1 gives 1.0.
        const double a = 0.2 + 0.8 * t;
        fill = withAlpha(primary, a);
      }
      p.setPen(d.date == today_ ? QPen(Qt::white, 1.5) : Qt::NoPen);
      p.setBrush(fill);
      p.drawRoundedRect(r, 6, 6);
      // Above t 0.55 the fill is at least 0.64 opaque, and the text turns dark to stand out from
      // it.
      QColor text = t > 0.55 ? QColor(0, 0, 0, 191) : (d.seconds == 0 ? QColor(255, 255, 255, 64) : QColor(255, 255, 255, 217));
      const QString label = reports::heatTimeLabel(d.seconds);
      // The time label needs a square of 28 pixels, which means a cell of 32 and a map at least
      // 232 wide. Below that only the day number is drawn.
      const bool twoLines = !label.isEmpty() && r.height() >= 28;
      QColor first = text;
      // The number of an empty day is dimmed further, to 35 percent of its already low alpha.
      if (d.seconds == 0) first.setAlphaF(text.alphaF() * 0.35);
      p.setPen(first);
      // The text grows with the square within limits: a height of 28 gives 7.84, while 54 would
      // give 15.1 and is held at 11.
      p.setFont(uiFont(std::clamp(0.28 * r.height(), 7.0, 11.0), 700));
      // With two lines the number keeps to the upper part, cutting 40 percent off the bottom; the
      // label starts about 45 percent down.
      p.drawText(twoLines ? r.adjusted(0, 2, 0, -r.height() / 2.5) : r, Qt::AlignCenter, QString::number(d.date.day()));
      if (twoLines) {
        p.setPen(text);
        p.setFont(uiFont(std::clamp(0.22 * r.height(), 6.0, 9.0), 600));
        p.drawText(r.adjusted(0, r.height() / 2.2, 0, -2), Qt::AlignCenter, label);
      }
    }
    // The legend: Less ▢▢▢▢▢ More.
    const qreal y = height() - 22;
    // The legend is laid out from the right edge leftward, with x as the left end of what is
    // already placed.
    qreal x = width() - 8;
    p.setFont(uiFont(10, 500));
    p.setPen(QColor(255, 255, 255, 120));
    p.drawText(QRectF(x - 40, y, 40, 16), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral(" More"));
    x -= 44;
    // Strongest first, because the boxes are placed from right to left; read from the left they
    // grow stronger.
    const double levels[] = {1.0, 0.8, 0.5, 0.25, 0.04};
    for (double level : levels) {
      x -= 14;
      p.setPen(Qt::NoPen);
      // The last level, 0.04, gets the same neutral fill as a day without study; the others are
      // used directly as opacity.
      p.setBrush(level < 0.1 ? QColor(255, 255, 255, 10) : withAlpha(primary, level));
      p.drawRoundedRect(QRectF(x, y + 2, 12, 12), 3, 3);
    }
    p.setPen(QColor(255, 255, 255, 120));
    p.drawText(QRectF(x - 44, y, 40, 16), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Less "));
  }

 private:
  // Width of a square cell, limited to 20 to 64: 420 gives 58, and 1000 gives 64 with the grid
  // centred. Height, painting and hit testing all go through this, so they agree.
  static int cell(int w) { return std::clamp((w - 8) / 7, 20, 64); }
  reports::MonthFigures f_;
  QDate today_;
};

class MonthlyReport : public PeriodReport {
 public:
  explicit MonthlyReport(AppContext& app) : PeriodReport(app, false) {
    setObjectName(QStringLiteral("monthlyReport"));
    start();
  }

 private:
  // Lists the days of the shown month in calendar order, from the first on.
  QList<QDate> cardDays(int offset) const override {
    const reports::MonthSpan span = reports::monthSpan(Clock::instance().today(), offset);
    QList<QDate> days;
    for (int i = 0; i < span.dayCount; ++i) days.append(span.first.addDays(i));
    return days;
  }

  // Works as the weekly build does, but neither tests nor reads breaks_, which is null in this
  // report.
  void build() override {
    if (!timer_ || !study_) return;
    const QDate today = Clock::instance().today();
    figures_ = reports::monthFigures(timer_->readings(), *study_, today, offset_, cardCounts_);
    const reports::MonthFigures& f = figures_;
    const QLocale en(QLocale::English);
    column()->addLayout(headerRow(en.toString(f.span.first, QStringLiteral("MMMM yyyy")).toUpper(),
                                  rangeText(f.span.first, f.span.last), offset_ > 0,
                                  QStringLiteral("Share This Month"), [this] { step(1); }, [this] {
                                    if (offset_ > 0) step(-1);
                                  },
                                  [this] { openMonthlyShare(app_, this, figures_); }));
    const QColor primary = primaryColor();
    column()->addLayout(tilesRow(
        {figureTile(QStringLiteral("TOTAL"), oneDecimal(f.totalSeconds / 3600.0) + QLatin1Char('h'), primary,
                    QStringLiteral("tileTotal"), this),
         figureTile(QStringLiteral("STUDY DAYS"), QString::number(f.studyDays), primary, QStringLiteral("tileStudyDays"),
                    this),
         figureTile(QStringLiteral("BEST STREAK"), QStringLiteral("%1 🔥").arg(f.bestStreak), palette::orangeAccent,
                    QStringLiteral("tileBestStreak"), this)}));

    auto* heat = new ReportCard(QStringLiteral("ACTIVITY HEATMAP"), this);
    heat->setObjectName(QStringLiteral("activityHeatmap"));
    // today is passed on so that its square gets a white outline; a past month has no such day.
    heat->body()->addWidget(new HeatMap(f, today, heat));
    column()->addWidget(heat);

    auto* weeks = new ReportCard(QStringLiteral("WEEKLY STUDY HOURS"), this);
    weeks->setObjectName(QStringLiteral("weeklyStudyHours"));
    const double scale = reports::monthBarScale(f.largestChunk);
    QList<Bar> bars;
    for (int i = 0; i < f.chunkHours.size(); ++i) {
      const double h = f.chunkHours[i];
      // Multiplying by 140.0 / 140.0 leaves the height at h / scale. The flag is true above 0.1 h,
      // six minutes, twice the weekly limit.
      bars.append(Bar{h / scale * 140.0 / 140.0, h > 0.1,
                      QStringLiteral("Week %1: ").arg(i + 1) + oneDecimal(h) + QLatin1Char('h'),
                      QStringLiteral("W%1").arg(i + 1)});
    }
    auto* chart = new BarChart(bars, 140, weeks);
    chart->setObjectName(QStringLiteral("chunkBars"));
    weeks->body()->addWidget(chart);
    column()->addWidget(weeks);

    const QList<Subject> all = study_->allSubjectsWithTrackers();
    if (f.subjects.studyTotal > 0)
      column()->addWidget(subjectBreakdown(this, QStringLiteral("SUBJECT PROPORTIONS"), f.subjects, all, 120, 30));
    const double running = f.subjects.runningSeconds / 3600.0;
    const double workout = f.subjects.workoutSeconds / 3600.0;
    if (running > 0 || workout > 0)
      column()->addWidget(physicalCard(this, running, workout, f.totalKm, QStringLiteral(" km this month")));
    if (f.totalKm > 0) {
      QList<double> values;
      QList<bool> dots;
      QStringList labels;
      // A quarter of the month rounded up, which leaves room for four captions: 31 days give 8 and
      // label the 1st, 9th, 17th and 25th, while 28 days give 7 and label the 1st, 8th, 15th and
      // 22nd.
      const int k = (f.span.dayCount + 3) / 4;
      for (int i = 0; i < f.days.size(); ++i) {
        values.append(f.days[i].km);
        dots.append(f.days[i].km > 0);
        // Days in between get an empty caption, so the list stays as long as values.
        labels.append(i % k == 0 ? QString::number(f.days[i].date.day()) : QString());
      }
      column()->addWidget(lineCard(this, QStringLiteral("KM RUN PER DAY"), QStringLiteral("kmPerDay"), values, palette::cyan400,
                                   0.2, dots, labels));
    }
  }

  // Kept for the share button, like the weekly figures.
  reports::MonthFigures figures_;
};

}  // namespace

// The report is made without a parent, so the caller must place it in a widget or delete it. It
// starts loading card counts at once.
QWidget* createWeeklyReport(AppContext& app) { return new WeeklyReport(app); }
QWidget* createMonthlyReport(AppContext& app) { return new MonthlyReport(app); }

}  // namespace orv
