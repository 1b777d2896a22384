/*
 * Draws one day's study report as a column of cards and lets the user step through the days.
 * build() computes the figures from the timer, study and break holders, and the card methods turn
 * them into widgets. The number of reviewed cards comes from an asynchronous call, so a day shows
 * a spinner until loadCards() has stored the count together with its day key. What has to survive
 * a redraw, such as the shown moment and the mascot choice, is kept in fields, while build() makes
 * the widgets anew.
 */
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "common/Clock.h"
#include "common/DayKeys.h"
#include "common/ui/AppContext.h"
#include "common/ui/AppTheme.h"
#include "common/ui/NetworkOrAssetImage.h"
#include "common/ui/Palette.h"
#include "common/ui/Widgets.h"
#include "progression/Achievements.h"
#include "progression/AchievementsProvider.h"
#include "progression/MascotPack.h"
#include "progression/MascotProvider.h"
#include "studylog/BreaksProvider.h"
#include "studylog/DayLog.h"
#include "studylog/RecallBridge.h"
#include "studylog/StudyDataProvider.h"
#include "studylog/StudyReports.h"
#include "studylog/ui/DayLogDialogs.h"
#include "studylog/ui/ReportPage.h"
#include "studylog/ui/ReportWidgets.h"
#include "studylog/ui/Reports.h"
#include "studylog/ui/ShareDialogs.h"
#include "studylog/StudyTimer.h"

namespace orv {

namespace {

using namespace ui;
using reports::formatHourMinute;
using reports::formatHoursMinutes;

const QColor kBlue(0x44, 0x8A, 0xFF);
const QColor kStudy(0xE2, 0x7D, 0x60);
// This colour and kOther serve both the study and break ring and the marks in the timeline, so a
// change shows in both cards.
const QColor kBreak(0x85, 0xDC, 0xBA);
const QColor kOther(0x41, 0xB3, 0xA3);

// Ring slices and their legend rows both take their percentage from here, so the two texts for one
// value agree.
QString pct(qint64 part, qint64 total) { return QString::number(reports::truncatedPercent(part, total)) + QLatin1Char('%'); }

class DailyReport : public ReportPage {
 public:
  // The holders are stored and watched before rebuildNow(), since build() gives up without the
  // timer, study and break pointers and needs shownDate_ to be set. The base constructor has
  // finished by then, so the virtual build() resolves to the one in this class.
  explicit DailyReport(AppContext& app) : app_(app) {
    setObjectName(QStringLiteral("dailyReport"));
    timer_ = &app.studyTimer();
    study_ = &app.studyData();
    breaks_ = &app.breaks();
    mascot_ = &app.mascot();
    achievements_ = &app.achievements();
    shownDate_ = Clock::instance().now();
    watch(timer_.data());
    watch(study_.data());
    watch(breaks_.data());
    watch(mascot_.data());
    watch(achievements_.data());
    rebuildNow();
  }

 private:
  // Reads the clock again each time, so a page left open past midnight stops treating the old day
  // as today at its next rebuild. The early return covers a holder that was destroyed; the mascot
  // and achievement pointers are checked where they are used instead.
  void build() override {
    if (!timer_ || !study_ || !breaks_) return;
    const QDateTime now = Clock::instance().now();
    const QDate today = now.date();
    const QDate shown = shownDate_.date();
    // Asked on every build, so the count is also refreshed when something else caused the redraw.
    // This doesn't loop, because loadCards() schedules a rebuild only if the count or the day
    // changed.
    loadCards(shown);
    const reports::DayFigures f = reports::dayFigures(timer_->readings(), *study_, breaks_->breaks(), shown, today);
    // The stored count must belong to the shown day. After a step to another day cardsDay_ still
    // holds the old key, so the spinner appears instead of the old day's count.
    if (!cards_ || cardsDay_ != f.dayKey) {
      auto* spinner = new Spinner(this);
      spinner->setObjectName(QStringLiteral("loading"));
      column()->addWidget(spinner, 0, Qt::AlignCenter);
      return;
    }
    const AppServices& services = app_.services();
    const QString name = reports::reportDisplayName(services.auth, *services.prefs);
    const QLocale en(QLocale::English);

    column()->addLayout(headerRow(
        f.isToday ? QStringLiteral("TODAY'S GRIND") : QStringLiteral("DAILY GRIND"), QString(), !f.isToday,
        QStringLiteral("Share Daily Grind"),
        [this] {
          // Steps back by 24 hours and keeps a full moment rather than a bare date. The new day
          // has no count yet, so the rebuild normally passes through the spinner.
          shownDate_ = shownDate_.addSecs(-86400);
          rebuildNow();
        },
        [this] {
          const QDateTime n = Clock::instance().now();
          if (shownDate_.date() == n.date()) return;
          // Capped at the present so that the page can't reach the future. With Sunday 22:00 shown
          // and the clock at Tuesday 10:00, the first step gives Monday 22:00; the second would
          // give Tuesday 22:00 and is cut to Tuesday 10:00.
          shownDate_ = std::min(shownDate_.addSecs(86400), n);
          rebuildNow();
        },
        [this] { openDailyShare(app_, this, shownDate_); }));
    auto* who = textLabel(name.toUpper(), 15, 800, Qt::white, this);
    who->setAlignment(Qt::AlignCenter);
    column()->addWidget(who);
    auto* date = textLabel(en.toString(shown, QStringLiteral("dddd, MMMM d, yyyy")).toUpper(), 12, 600,
                           QColor(255, 255, 255, 130), this);
    date->setObjectName(QStringLiteral("shownDate"));
    date->setAlignment(Qt::AlignCenter);
    column()->addWidget(date);

    column()->addWidget(dayCard(f, name, en.toString(shown, QStringLiteral("MMM d")).toUpper()));
    column()->addWidget(hourlyCard(shown));
    column()->addWidget(figuresCard(f, shown));
    if (!f.subjects.isEmpty()) addBreakdown(f);
    addTimeline(f.dayKey);
    addUnlocked(f.dayKey);
  }

  // Fetches the review count for the day and asks for a rebuild when it differs from what is
  // stored. A failed call changes nothing and isn't repeated here; the next build() asks again.
  void loadCards(QDate day) {
    const QString key = dayKey(day);
    QPointer<DailyReport> self(this);
    // Everything the coroutine needs is passed as a parameter and so copied into its frame, as the
    // lambda object itself is gone after the first suspension. The page comes as a QPointer
    // because it can be deleted during the wait.
    [](QPointer<DailyReport> self, RecallBridge cards, QDate day, QString key) -> QCoro::Task<void> {
      int count = 0;
      try {
        count = co_await cards.dailyReviewsFor(day);
      } catch (...) {
        co_return;  // the page keeps its spinner or its previous figures
      }
      if (!self) co_return;
      // An unchanged answer ends here, which breaks the cycle of build, load and rebuild. The key
      // is compared too, because two days can have the same count, and the second would otherwise
      // never leave the spinner.
      if (self->cardsDay_ == key && self->cards_ == count) co_return;
      self->cards_ = count;
      // Count and key are set together without a suspension between them. An answer that arrives
      // late for a day the user has left is stored under that day's key, so build() doesn't show
      // it for the current day.
      self->cardsDay_ = key;
      self->scheduleRebuild();
    }(self, app_.recallBridge(), day, key);
  }

  // The card with mascot, name, total and streak. Its picture comes from the current mascot pack
  // unless the user picked another one for this card.
  QWidget* dayCard(const reports::DayFigures& f, const QString& name, const QString& shortDate) {
    auto* card = new ReportCard(QString(), this);
    card->setObjectName(QStringLiteral("dayCard"));
    auto* row = new QHBoxLayout;
    MascotPack pack = mascot_ ? mascot_->currentPackOrDefault() : MascotPack{};
    // A picked id that packById() doesn't find leaves the current pack in place, so the card still
    // has an image source.
    if (cardPackId_ && mascot_)
      if (auto p = mascot_->packById(*cardPackId_)) pack = *p;
    auto* image = new NetworkOrAssetImage(pack.imageForPose(cardPose_), 120.0, 120.0, card);
    image->setObjectName(QStringLiteral("dayMascot"));
    row->addWidget(image);
    auto* col = new QVBoxLayout;
    auto* n = textLabel(name.toUpper(), 16, 800, Qt::white, card);
    n->setWordWrap(true);
    n->setMaximumHeight(44);
    col->addWidget(n);
    col->addWidget(textLabel(shortDate, 12, 600, QColor(255, 255, 255, 130), card));
    auto* total = textLabel(formatHoursMinutes(f.total), 34, 900, primaryColor(), card);
    total->setObjectName(QStringLiteral("dayTotal"));
    col->addWidget(total);
    // The streak line is never left out: a streak below 1 puts a neutral text in its place,
    // whereas the streak tile in figuresCard() is dropped.
    auto* streak = textLabel(f.streak >= 1 ? QStringLiteral("%1 day streak 🔥").arg(f.streak)
                                           : QStringLiteral("daily study share"),
                             13, 600, palette::orangeAccent, card);
    streak->setObjectName(QStringLiteral("streakLine"));
    col->addWidget(streak);
    row->addLayout(col, 1);
    auto* edit = dialogButton(QStringLiteral("Edit"), QColor(255, 255, 255, 25), card);
    edit->setObjectName(QStringLiteral("editMascot"));
    edit->setPadding(6, 12);
    connect(edit, &FlatButton::clicked, this, [this] {
      // The picker answers later, when the page may have been deleted, so its callback holds a
      // QPointer instead of relying on this.
      QPointer<DailyReport> self(this);
      openDailyMascotPicker(app_.mascot(), this, cardPackId_, poseName(cardPose_), [self](std::optional<QString> pack, QString pose) {
        if (!self) return;
        self->cardPackId_ = std::move(pack);
        // A pose name that can't be parsed falls back to achieved, the pose the card starts with.
        // An empty pack option means that dayCard() follows the current pack again.
        self->cardPose_ = poseFromName(pose).value_or(OrvyPose::achieved);
        self->rebuildNow();
      });
    });
    row->addWidget(edit, 0, Qt::AlignTop);
    card->body()->addLayout(row);
    return card;
  }

  // One bar for each of the 24 hours, with the height as the share of that hour spent studying.
  // value(h, 0) makes a list shorter than 24 count as zero for the hours it lacks.
  QWidget* hourlyCard(QDate shown) {
    auto* card = new ReportCard(QString(), this);
    const QList<qint64> hourly = timer_->hourlySecondsOn(shown);
    QList<Bar> bars;
    for (int h = 0; h < 24; ++h) {
      const qint64 s = hourly.value(h, 0);
      // 1800 seconds in hour 9 give 0.5 and the text "9:00 - 30 mins". The clamp keeps the bar
      // between empty and full, while the text uses the unclamped seconds.
      const double f = std::clamp(double(s) / 3600.0, 0.0, 1.0);
      // The flag turns true above 0.005 of an hour, which is 18 seconds, so a few stray seconds
      // count as an empty hour.
      bars.append(Bar{f, f > 0.005, QStringLiteral("%1:00 - %2 mins").arg(h).arg(qRound(double(s) / 60.0)), QString()});
    }
    auto* chart = new BarChart(bars, 200, card);
    chart->setObjectName(QStringLiteral("hourlyChart"));
    card->body()->addWidget(chart);
    auto* labels = new QHBoxLayout;
    const QStringList texts{QStringLiteral("12 AM"), QStringLiteral("6 AM"), QStringLiteral("12 PM"),
                            QStringLiteral("6 PM"), QStringLiteral("11 PM")};
    for (int i = 0; i < texts.size(); ++i) {
      // Stretches go between the labels and not before the first, which puts the first and last at
      // the two edges.
      if (i) labels->addStretch();
      labels->addWidget(textLabel(texts[i], 10, 600, QColor(255, 255, 255, 120), card));
    }
    card->body()->addLayout(labels);
    return card;
  }

  // Total and longest focus are shown for every day. The second row holds just the figures that
  // are above zero, so its number of tiles varies from none to three.
  QWidget* figuresCard(const reports::DayFigures& f, QDate shown) {
    auto* card = new ReportCard(QString(), this);
    card->setObjectName(QStringLiteral("figuresCard"));
    auto* first = new QHBoxLayout;
    first->addWidget(figureTile(QStringLiteral("TOTAL TIME"), formatHoursMinutes(f.total), primaryColor(),
                                QStringLiteral("tileTotalTime"), card));
    first->addWidget(figureTile(QStringLiteral("LONGEST FOCUS"), formatHoursMinutes(timer_->longestSessionOn(shown)),
                                primaryColor(), QStringLiteral("tileLongest"), card));
    card->body()->addLayout(first);
    // This layout has no parent until it is added to the card body below, so until then the method
    // itself has to take care of it.
    auto* second = new QHBoxLayout;
    int tiles = 0;
    if (study_->mcqsEnabled() && f.mcqs > 0) {
      second->addWidget(figureTile(QStringLiteral("MCQs PRACTICED"), QStringLiteral("%1 Qs").arg(f.mcqs), palette::orangeAccent,
                                   QStringLiteral("tileMcqs"), card));
      ++tiles;
    }
    // build() gets here only with a count for the shown day, so cards_ is set; a count of zero
    // leaves the tile out.
    if (cards_.value_or(0) > 0) {
      second->addWidget(figureTile(QStringLiteral("CARDS REVIEWED"), QString::number(*cards_), kBlue,
                                   QStringLiteral("tileCards"), card));
      ++tiles;
    }
    if (f.streak > 0) {
      second->addWidget(figureTile(QStringLiteral("STREAK"), QStringLiteral("%1 🔥").arg(f.streak), palette::orangeAccent,
                                   QStringLiteral("tileStreak"), card));
      ++tiles;
    }
    if (tiles) {
      auto* line = new QWidget(card);
      line->setFixedHeight(1);
      line->setStyleSheet(QStringLiteral("background:rgba(255,255,255,18);"));
      card->body()->addWidget(line);
      card->body()->addLayout(second);
    } else {
      // Without tiles the row never joined the card, so nothing else would free it. It is still
      // empty here, so no widget is involved.
      delete second;
    }
    return card;
  }

  // Adds up to three cards: subjects, study against breaks, and physical activity. build() calls
  // it only for a day with at least one subject, so the other two cards depend on that as well.
  void addBreakdown(const reports::DayFigures& f) {
    // Subjects.
    auto* subjects = new ReportCard(QString(), this);
    subjects->setObjectName(QStringLiteral("subjectCard"));
    QList<RingSlice> slices;
    QList<QWidget*> legend;
    for (const auto& [s, secs] : f.subjects) {
      // Subject shares are taken of subjectTotal, whereas the next card uses the sum of study,
      // break and other time, so the same seconds can have different percentages in the two.
      slices.append({double(secs), argb(s.colorValue), pct(secs, f.subjectTotal)});
      legend.append(legendRow(argb(s.colorValue), s.name,
                              formatHourMinute(secs) + QStringLiteral(" · ") + pct(secs, f.subjectTotal), subjects));
    }
    subjects->body()->addWidget(ringWithLegend(new RingChart(slices, 140, 35), legend, 300, subjects));
    column()->addWidget(subjects);

    // Study and breaks.
    const qint64 sum = f.total + f.breakSeconds + f.otherSeconds;
    // The sum is the divisor for the shares below, so a day without any time gets no card. With
    // 3600 seconds of study, 1200 of break and 1200 of other time it is 6000, and the shares are
    // 60, 20 and 20 percent.
    if (sum > 0) {
      auto* card = new ReportCard(QString(), this);
      card->setObjectName(QStringLiteral("studyBreakCard"));
      QList<RingSlice> ring;
      QList<QWidget*> rows;
      // Zero values never become ring slices. The always flag keeps the legend row even then, so
      // Study is listed with no time while Break and Other disappear. The captures by reference
      // are fine because add is used only inside this block.
      auto add = [&](const QString& label, qint64 value, const QColor& color, bool always) {
        if (value > 0) ring.append({double(value), color, pct(value, sum)});
        if (always || value > 0)
          rows.append(legendRow(color, label, formatHourMinute(value) + QStringLiteral(" · ") + pct(value, sum), card));
      };
      add(QStringLiteral("Study"), f.total, kStudy, true);
      add(QStringLiteral("Break"), f.breakSeconds, kBreak, false);
      add(QStringLiteral("Other"), f.otherSeconds, kOther, false);
      card->body()->addWidget(ringWithLegend(new RingChart(ring, 140, 35), rows, 300, card));
      if (f.breakCount > 0) {
        auto* tags = dialogButton(QStringLiteral("Break Time by Tag"), QColor(255, 255, 255, 20), card);
        tags->setObjectName(QStringLiteral("breakTagsButton"));
        // The click comes long after build() has returned and its figures are gone, so the handler
        // needs its own copy of the key.
        const QString key = f.dayKey;
        connect(tags, &FlatButton::clicked, this, [this, key] { openBreakTagsDialog(app_, this, key); });
        card->body()->addWidget(tags, 0, Qt::AlignRight);
      }
      column()->addWidget(card);
    }

    // Physical health.
    if (f.runningSeconds > 0 || f.workoutSeconds > 0 || f.km > 0) {
      auto* card = new ReportCard(QStringLiteral("PHYSICAL HEALTH"), this);
      card->setObjectName(QStringLiteral("physicalCard"));
      QList<RingSlice> ring;
      QList<QWidget*> rows;
      if (f.runningSeconds > 0) {
        ring.append({double(f.runningSeconds), palette::cyan400, QString()});
        rows.append(legendRow(palette::cyan400, QStringLiteral("Running"), reports::activityDurationText(f.runningSeconds), card));
      }
      if (f.workoutSeconds > 0) {
        ring.append({double(f.workoutSeconds), palette::purple400, QString()});
        rows.append(legendRow(palette::purple400, QStringLiteral("Workout"), reports::activityDurationText(f.workoutSeconds), card));
      }
      if (f.km > 0) {
        auto* km = textLabel(reports::oneDecimal(f.km) + QStringLiteral(" km run today"), 13, 600, palette::cyan400, card);
        km->setObjectName(QStringLiteral("kmLine"));
        rows.append(km);
      }
      // With only a distance the ring would have no slices, so the rows are put straight into the
      // card instead.
      if (!ring.isEmpty())
        card->body()->addWidget(ringWithLegend(new RingChart(ring, 100, 28), rows, 300, card));
      else
        for (auto* r : rows) card->body()->addWidget(r);
      column()->addWidget(card);
    }
  }

  // Lists the day's study sessions and breaks together, each row with its own edit and delete
  // buttons. A day without entries gets no card, and so no Add Log button.
  void addTimeline(const QString& key) {
    const QList<DayLogEntry> entries = dayLogEntries(study_->sessions(), breaks_->breaks(), key);
    if (entries.isEmpty()) return;
    auto* card = new ReportCard(QString(), this);
    card->setObjectName(QStringLiteral("timelineCard"));
    auto* head = new QHBoxLayout;
    head->addWidget(textLabel(QStringLiteral("Timeline"), 16, 800, Qt::white, card), 1);
    auto* add = new GlyphButton(Glyph::Add, QStringLiteral("Add Log"), card, 34);
    add->setObjectName(QStringLiteral("addLogButton"));
    connect(add, &GlyphButton::clicked, this, [this, key] { openAddLogSheet(app_, this, key); });
    head->addWidget(add);
    card->body()->addLayout(head);
    // Fetched once before the loop, since each study row looks up its subject in the same list.
    const QList<Subject> all = study_->allSubjectsWithTrackers();
    const QLocale en(QLocale::English);
    // The fixed English locale keeps the times alike on all systems; 14:05 is written as "PM
    // 2:05".
    auto clock = [&](const QDateTime& t) { return en.toString(t.time(), QStringLiteral("AP h:mm")); };
    for (const DayLogEntry& e : entries) {
      auto* row = new QWidget(card);
      row->setObjectName(QStringLiteral("logRow_") + e.id);
      auto* h = new QHBoxLayout(row);
      h->setContentsMargins(0, 4, 0, 4);
      h->setSpacing(10);
      auto* at = textLabel(clock(e.startTime), 12, 600, QColor(255, 255, 255, 140), row);
      at->setFixedWidth(64);
      h->addWidget(at);
      QColor color;
      QString title;
      if (e.type == DayLogEntry::Type::Study) {
        const Subject s = reports::dailySubjectOf(all, e.subjectId);
        color = argb(s.colorValue);
        title = s.name;
      } else {
        // Compared in lower case, so "Others" and "others" get the same colour; other tags share
        // the break colour.
        color = e.tag.toLower() == QLatin1String("others") ? kOther : kBreak;
        title = QStringLiteral("# ") + e.tag;
      }
      auto* mark = new QWidget(row);
      mark->setFixedSize(4, 34);
      mark->setStyleSheet(QStringLiteral("background:%1;border-radius:2px;").arg(color.name()));
      h->addWidget(mark);
      auto* texts = new QVBoxLayout;
      texts->setSpacing(1);
      auto* t = textLabel(title, 14, 600, Qt::white, row);
      t->setObjectName(QStringLiteral("logTitle"));
      texts->addWidget(t);
      auto* range = textLabel(clock(e.startTime) + QStringLiteral(" ~ ") + clock(e.endTime), 11, 500,
                              QColor(255, 255, 255, 110), row);
      range->setObjectName(QStringLiteral("logRange"));
      texts->addWidget(range);
      h->addLayout(texts, 1);
      auto* d = textLabel(formatHourMinute(e.duration), 14, 700, Qt::white, row);
      d->setObjectName(QStringLiteral("logDuration"));
      h->addWidget(d);
      auto* edit = new GlyphButton(Glyph::Edit, QStringLiteral("Edit"), row, 30);
      edit->setObjectName(QStringLiteral("editLog"));
      // The entry and the key are captured by value, because the list and the loop variable are
      // gone when the button is clicked. The dialogs therefore work on the entry as it was when
      // this row was drawn.
      connect(edit, &GlyphButton::clicked, this, [this, e, key] { openEditLogDialog(app_, this, e, key); });
      h->addWidget(edit);
      auto* del = new GlyphButton(Glyph::Delete, QStringLiteral("Delete"), row, 30);
      del->setObjectName(QStringLiteral("deleteLog"));
      del->setColor(QColor(0xFF, 0x52, 0x52));
      connect(del, &GlyphButton::clicked, this, [this, e, key] { openDeleteLogDialog(app_, this, e, key); });
      h->addWidget(del);
      card->body()->addWidget(row);
    }
    column()->addWidget(card);
  }

  // The achievements whose unlock moment falls on the shown day, in table order.
  void addUnlocked(const QString& key) {
    // A missing holder costs only this card; build() doesn't treat it as a reason to stop.
    if (!achievements_) return;
    const QStringList ids = reports::achievementsUnlockedOn(achievements_->unlockedAt(), key);
    if (ids.isEmpty()) return;
    auto* card = new ReportCard(QString(), this);
    card->setObjectName(QStringLiteral("unlockedCard"));
    card->body()->addWidget(textLabel(QStringLiteral("UNLOCKED ON THIS DAY"), 13, 800, QColor(255, 255, 255, 150), card));
    for (const QString& id : ids) {
      const Achievement& a = achievementById(id);
      auto* row = new QWidget(card);
      row->setObjectName(QStringLiteral("unlocked_") + id);
      auto* h = new QHBoxLayout(row);
      h->setContentsMargins(0, 4, 0, 4);
      h->setSpacing(12);
      auto* emoji = textLabel(a.emoji, 22, 400, Qt::white, row);
      emoji->setFixedWidth(32);  // emoji differ in width; the titles line up
      emoji->setAlignment(Qt::AlignCenter);
      h->addWidget(emoji);
      auto* texts = new QVBoxLayout;
      texts->setSpacing(1);
      auto* title = textLabel(a.title, 14, 700, primaryColor(), row);
      title->setObjectName(QStringLiteral("unlockedTitle"));
      texts->addWidget(title);
      auto* about = textLabel(a.description, 12, 500, QColor(255, 255, 255, 120), row);
      about->setWordWrap(true);
      texts->addWidget(about);
      h->addLayout(texts, 1);
      h->addWidget(new GlyphIcon(Glyph::Badge, palette::amber, 22, row));
      card->body()->addWidget(row);
    }
    column()->addWidget(card);
  }

  AppContext& app_;
  // QPointers become null when a holder is destroyed, so a rebuild after that finds null and not a
  // dangling pointer.
  QPointer<StudyTimer> timer_;
  QPointer<StudyDataProvider> study_;
  QPointer<BreaksProvider> breaks_;
  QPointer<MascotProvider> mascot_;
  QPointer<AchievementsProvider> achievements_;
  // A moment and not just a date, because the step forward compares it with the present moment;
  // the cards use only its date.
  QDateTime shownDate_;
  OrvyPose cardPose_ = OrvyPose::achieved;
  // Empty as long as the user has picked no pack for the card. Kept here with the pose so that the
  // choice outlives a rebuild.
  std::optional<QString> cardPackId_;
  // Empty until the first answer arrives, which differs from a count of zero: empty means spinner,
  // zero means no tile. Valid only for the day in cardsDay_.
  std::optional<int> cards_;
  QString cardsDay_;
};

}  // namespace

QWidget* createDailyReport(AppContext& app) { return new DailyReport(app); }

}  // namespace orv
