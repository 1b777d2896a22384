/*
 * Shows one buddy's study time for a day, week or month, next to the user's own time when
 * comparing. The constructor builds a fixed top bar and tab bar over a body that rebuild() fills,
 * first with a spinner and, once fetchBuddyData() has finished, with the page made by
 * periodPage(). Changes of tab, period, compare switch or the user's study data update a field
 * where needed and then call rebuild(), so widgets in the body hold no state of their own. The
 * buddy's numbers come from data_, filled by the fetch, while the user's are read from the study
 * data provider at each rebuild.
 */
#include "buddy/ui/BuddyAnalyticsScreen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "buddy/BuddyFormat.h"
#include "buddy/PartnerProvider.h"
#include "buddy/ui/BuddyScreens.h"
#include "buddy/ui/BuddyUi.h"
#include "common/Clock.h"
#include "common/Diagnostics.h"
#include "common/ui/Fonts.h"
#include "common/ui/Palette.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/TabBar.h"
#include "common/ui/Widgets.h"
#include "studylog/StudyDataProvider.h"
#include "studylog/ui/ReportWidgets.h"

namespace orv {

using buddyui::label;

namespace {

const QColor kYou = palette::cyanAccent;
const QColor kBuddy = palette::orangeAccent;

// Tab numbers double as enum values and as indexes into offsets_, so the order of the tab titles,
// BuddyPeriodKind and that array must stay in step. The clamp keeps the cast within the three
// kinds.
BuddyPeriodKind periodKind(int tab) { return BuddyPeriodKind(std::clamp(tab, 0, 2)); }

// Rounds to one decimal, so 3.14 becomes "3.1km".
QString kmText(double km) { return QString::number(km, 'f', 1) + QStringLiteral("km"); }

}  // namespace

BuddyAnalyticsScreen::BuddyAnalyticsScreen(PartnerProvider& partner, const QString& buddyId, const QString& buddyName,
                                           const QColor& accent, QWidget* parent)
    : GradientPage(parent), buddyId_(buddyId), buddyName_(buddyName), partner_(partner) {
  setObjectName(QStringLiteral("buddyAnalyticsScreen"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  QList<QWidget*> actions;
  // On the user's own page there is nobody to compare with, so no switch is made and
  // compareSwitch_ stays null.
  if (buddyId_ != partner_.uid()) {
    auto* box = new QWidget;
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(label(QStringLiteral("⇄"), 16, 700, kYou, box));
    compareSwitch_ = new ui::ToggleSwitch(kYou, box);
    compareSwitch_->setObjectName(QStringLiteral("compareSwitch"));
    // Set before the signal is connected, so it cannot reach setCompare() and rebuild() while
    // body_ has not been assigned yet.
    compareSwitch_->setOn(true);
    connect(compareSwitch_, &ui::ToggleSwitch::toggled, this, &BuddyAnalyticsScreen::setCompare);
    h->addWidget(compareSwitch_);
    actions.append(box);
  }
  col->addWidget(ui::pageTopBar(this, buddyName_ + QStringLiteral("'s Analytics"), actions));
  tabs_ = new ui::TabBar({QStringLiteral("DAILY"), QStringLiteral("WEEKLY"), QStringLiteral("MONTHLY")}, this);
  tabs_->setObjectName(QStringLiteral("analyticsTabs"));
  tabs_->setColors(accent, Qt::white);
  connect(tabs_, &ui::TabBar::currentChanged, this, &BuddyAnalyticsScreen::setTab);
  col->addWidget(tabs_);
  auto* content = new QWidget;
  body_ = new QVBoxLayout(content);
  body_->setContentsMargins(16, 12, 16, 16);
  col->addWidget(buddyui::scrollArea(content, this), 1);
  // Keeps the user's side current. A change that arrives during the fetch just draws the spinner
  // again.
  connect(&partner_.studyData(), &StudyDataProvider::changed, this, &BuddyAnalyticsScreen::rebuild);
  // Draws the spinner, since loading_ starts out true.
  rebuild();
  // A QCoro task starts running at the call, so this stays last: the coroutine ends in rebuild(),
  // which needs body_ and tabs_ in place.
  buddyui::runDetached(fetchBuddyData(), QStringLiteral("Error fetching buddy data: "));
}

// compare_ starts out true even on the user's own page, where no switch exists to turn it off, so
// the id test is needed as well.
bool BuddyAnalyticsScreen::comparing() const { return compare_ && buddyId_ != partner_.uid(); }

// Serves both the tab bar's signal and calls from code. The bar is moved only if it shows another
// tab, so a call from code brings it along and a call that matches it leaves it alone.
void BuddyAnalyticsScreen::setTab(int index) {
  tab_ = std::clamp(index, 0, 2);
  if (tabs_->currentIndex() != tab_) tabs_->setCurrentIndex(tab_);
  rebuild();
}

// Moves the current tab's period. Offset 0 is the current period and negative ones lie further
// back, so at 0 a step of +1 is clamped to 0 again. Each tab has its own offset, which survives
// switching to another tab and back.
void BuddyAnalyticsScreen::step(int delta) {
  int& o = offsets_[tab_];
  o = std::clamp(o + delta, lowestBuddyPeriodOffset(periodKind(tab_)), 0);
  rebuild();
}

// Can rebuild at once, unlike the arrows, because the switch sits in the top bar and is not among
// the widgets that rebuild() clears.
void BuddyAnalyticsScreen::setCompare(bool on) {
  compare_ = on;
  rebuild();
}

QCoro::Task<void> BuddyAnalyticsScreen::fetchBuddyData() {
  // The screen may be closed while the coroutine is suspended, so the guard is tested after the
  // wait, before any member is touched.
  ui::ScreenGuard guard(this);
  PartnerProvider& p = partner_;
  try {
    const PartnerProvider::BuddyDataReads reads = co_await p.fetchBuddyData(buddyId_);
    if (!guard) co_return;
    applyBuddyReads(data_, reads, p.clock().today());
    // The buddy's day document lags behind a running session; the live status
    // (what the buddy's seats and chips show) does not.
    if (p.studyPartnerId() && *p.studyPartnerId() == buddyId_ && p.partnerLiveStatus()) {
      // The reference lets the next line write back into the map, and a missing day is first
      // inserted as 0. Taking the larger value means the live status can only raise the total:
      // 3000 stored and 3600 live give 3600, while 3600 stored and 3000 live stay 3600.
      qint64& today = data_.dayTotals[p.clock().today().toString(Qt::ISODate)];
      today = std::max(today, buddyLiveSeconds(*p.partnerLiveStatus(), p.clock()));
    }
  } catch (const std::exception& e) {
    // A failed fetch is only logged. The code below still ends the loading state, so the page
    // appears with what data_ holds instead of spinning on.
    debugError(QStringLiteral("Error fetching buddy data: "), e);
  }
  // Tested again because an exception skips the check inside the try block.
  if (!guard) co_return;
  loading_ = false;
  rebuild();
}

// Throws away the whole body and builds it anew from the fields. Nothing may keep a pointer to a
// body widget beyond this call.
void BuddyAnalyticsScreen::rebuild() {
  ui::clearLayout(body_);
  if (loading_) {
    auto* spin = new ui::Spinner(nullptr, 32, 3);
    spin->setObjectName(QStringLiteral("analyticsLoading"));
    body_->addStretch(1);
    body_->addWidget(spin, 0, Qt::AlignCenter);
    body_->addStretch(1);
    return;
  }
  // The page starts without a parent and gets one when the layout takes it in.
  body_->addWidget(periodPage(nullptr));
  body_->addStretch(1);
}

QWidget* BuddyAnalyticsScreen::periodPage(QWidget* parent) {
  PartnerProvider& p = partner_;
  StudyDataProvider& study = partner_.studyData();
  const BuddyPeriodKind kind = periodKind(tab_);
  const int offset = offsets_[tab_];
  const BuddyPeriod period = buddyPeriod(kind, offset, p.clock().today());
  const bool compare = comparing();
  BuddyUserDay me;
  // The user's side is handed over as callbacks by day string, so the totals can be asked for just
  // the dates of the period.
  me.secondsBySubject = [&study](const QString& d) { return study.secondsBySubjectForDay(d); };
  me.mcqs = [&study](const QString& d) { return study.mcqsForDay(d); };
  me.runningKm = [&study](const QString& d) { return study.runningKmForDay(d); };
  const BuddyPeriodTotals t = buddyPeriodTotals(data_, period.dates, me, compare);

  auto* page = new QWidget(parent);
  page->setObjectName(QStringLiteral("analyticsPeriod"));
  auto* v = new QVBoxLayout(page);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(14);
  // The navigator.
  auto* nav = new QHBoxLayout;
  auto* left = new ui::GlyphButton(ui::Glyph::Back, QStringLiteral("Earlier"), page, 34);
  left->setObjectName(QStringLiteral("periodEarlier"));
  // An arrow is switched off at its end of the range, matching the clamp in step().
  const bool canLeft = offset > lowestBuddyPeriodOffset(kind);
  left->setEnabledLook(canLeft);
  left->setEnabled(canLeft);
  left->setColor(Qt::white);
  // step() rebuilds the body and so removes this very button. Queuing the call lets the click
  // finish being delivered first. The other arrow does the same.
  connect(left, &ui::GlyphButton::clicked, this, [this] { QMetaObject::invokeMethod(this, [this] { step(-1); }, Qt::QueuedConnection); });
  auto* right = new ui::GlyphButton(ui::Glyph::Forward, QStringLiteral("Later"), page, 34);
  right->setObjectName(QStringLiteral("periodLater"));
  right->setEnabledLook(offset < 0);
  right->setEnabled(offset < 0);
  right->setColor(Qt::white);
  connect(right, &ui::GlyphButton::clicked, this, [this] { QMetaObject::invokeMethod(this, [this] { step(1); }, Qt::QueuedConnection); });
  auto* periodLabel = new QLabel(period.label, page);
  periodLabel->setObjectName(QStringLiteral("periodLabel"));
  periodLabel->setTextFormat(Qt::PlainText);
  periodLabel->setFont(ui::familyFont(QStringLiteral("Outfit"), 18, offset == 0 ? 700 : 500));
  periodLabel->setStyleSheet(offset == 0 ? QStringLiteral("color: white;") : QStringLiteral("color: rgba(255,255,255,170);"));
  periodLabel->setAlignment(Qt::AlignCenter);
  nav->addWidget(left);
  nav->addWidget(periodLabel, 1);
  nav->addWidget(right);
  v->addLayout(nav);

  // Without comparison only the buddy's time counts; with it, both must be zero. The navigator is
  // already on the page, so the user can still move to another period.
  if (t.buddySeconds == 0 && (!compare || t.userSeconds == 0)) {
    auto* none = label(QStringLiteral("No data for this period"), 14, 500, buddyui::kGrey, page);
    none->setObjectName(QStringLiteral("noPeriodData"));
    none->setAlignment(Qt::AlignCenter);
    v->addSpacing(40);
    v->addWidget(none);
    return page;
  }
  // The streak belongs to the present, so it is shown on any tab but only for the current period.
  if (offset == 0 && data_.streak > 0) {
    auto* streak = label(QStringLiteral("🔥 ") + QString::number(data_.streak) + QStringLiteral(" Day Streak"), 15, 700,
                         palette::orange, page);
    streak->setObjectName(QStringLiteral("buddyStreak"));
    v->addWidget(streak, 0, Qt::AlignHCenter);
  }
  auto* totals = new ui::ReportCard(QString(), page);
  totals->setObjectName(QStringLiteral("totalsBlock"));
  if (compare) {
    auto* cols = new QHBoxLayout;
    // Captures the layout and card by reference, which is fine because it is called only within
    // this block.
    auto column = [&](const QString& who, qint64 seconds, const QColor& color, const char* object) {
      auto* c = new QVBoxLayout;
      auto* w = label(who, 12, 700, buddyui::kGrey, totals);
      w->setAlignment(Qt::AlignCenter);
      c->addWidget(w);
      auto* s = label(buddyDayTimeText(seconds), 24, 800, color, totals);
      s->setObjectName(QString::fromLatin1(object));
      s->setAlignment(Qt::AlignCenter);
      c->addWidget(s);
      cols->addLayout(c, 1);
    };
    column(QStringLiteral("YOU"), t.userSeconds, kYou, "userTotal");
    auto* line = new QWidget(totals);
    line->setFixedWidth(1);
    line->setStyleSheet(QStringLiteral("background: rgba(255,255,255,40);"));
    cols->addWidget(line);
    column(buddyName_.toUpper(), t.buddySeconds, kBuddy, "buddyTotal");
    totals->body()->addLayout(cols);
    const BuddyLead lead = buddyLeadText(buddyName_, t.buddySeconds, t.userSeconds);
    const QColor leadColor = lead.who == BuddyLead::Who::Buddy ? kBuddy : lead.who == BuddyLead::Who::You ? kYou : buddyui::kGrey;
    auto* leadLabel = label(lead.text, 13, 600, leadColor, totals);
    leadLabel->setObjectName(QStringLiteral("leadText"));
    leadLabel->setAlignment(Qt::AlignCenter);
    totals->body()->addWidget(leadLabel);
  } else {
    auto* s = label(buddyDayTimeText(t.buddySeconds), 32, 800, Qt::white, totals);
    s->setObjectName(QStringLiteral("buddyTotal"));
    s->setAlignment(Qt::AlignCenter);
    totals->body()->addWidget(s);
  }
  v->addWidget(totals);

  auto* trackers = new ui::ReportCard(QString(), page);
  trackers->setObjectName(QStringLiteral("trackerBlock"));
  struct Tracker {
    QString name;
    QString glyph;
    QColor color;
    QString you;
    QString buddy;
  };
  // Values are turned into text here, so both layouts below can treat counts, distances and times
  // alike. The layout without comparison uses only the buddy's column.
  const Tracker rows[] = {
      {QStringLiteral("MCQs"), QStringLiteral("✎"), palette::lightBlueAccent, QString::number(t.userMcqs), QString::number(t.buddyMcqs)},
      {QStringLiteral("Run"), QStringLiteral("🏃"), palette::softGreen, kmText(t.userKm), kmText(t.buddyKm)},
      {QStringLiteral("Workout"), QStringLiteral("💪"), palette::orange, buddyDayTimeText(t.userWorkout), buddyDayTimeText(t.buddyWorkout)},
  };
  if (compare) {
    auto* head = new QHBoxLayout;
    // The stretches 2, 1 and 1 repeat those of the rows below, which keeps the names above their
    // numbers.
    head->addStretch(2);
    head->addWidget(label(QStringLiteral("You"), 12, 700, kYou, trackers), 1, Qt::AlignRight);
    auto* bn = label(shortBuddyName(buddyName_), 12, 700, kBuddy, trackers);
    bn->setObjectName(QStringLiteral("trackerBuddyName"));
    head->addWidget(bn, 1, Qt::AlignRight);
    trackers->body()->addLayout(head);
    for (const Tracker& r : rows) {
      auto* h = new QHBoxLayout;
      h->addWidget(label(r.glyph + QStringLiteral("  ") + r.name, 14, 600, r.color, trackers), 2);
      h->addWidget(label(r.you, 14, 700, Qt::white, trackers), 1, Qt::AlignRight);
      h->addWidget(label(r.buddy, 14, 700, Qt::white, trackers), 1, Qt::AlignRight);
      trackers->body()->addLayout(h);
    }
  } else {
    auto* h = new QHBoxLayout;
    for (const Tracker& r : rows) {
      auto* c = new QVBoxLayout;
      for (auto* l : {label(r.glyph, 18, 400, r.color, trackers), label(r.buddy, 16, 800, Qt::white, trackers),
                      label(r.name, 11, 500, buddyui::kGrey, trackers)}) {
        l->setAlignment(Qt::AlignCenter);
        c->addWidget(l);
      }
      h->addLayout(c, 1);
    }
    trackers->body()->addLayout(h);
  }
  v->addWidget(trackers);

  v->addWidget(label(compare ? QStringLiteral("SUBJECT BREAKDOWN — YOU vs ") + buddyName_.toUpper()
                             : QStringLiteral("SUBJECT BREAKDOWN"),
                     12, 700, buddyui::kGrey, page));
  // Time can be present with no subjects at all. The totals above still stand, and the loop below
  // then adds no rows.
  if (t.subjectOrder.isEmpty()) {
    auto* none = label(QStringLiteral("No subject breakdown — time was tracked without a subject."), 13, 400,
                       buddyui::kGrey, page);
    none->setObjectName(QStringLiteral("noBreakdown"));
    none->setWordWrap(true);
    v->addWidget(none);
  }
  const QList<Subject> mine = study.allSubjectsWithTrackers();
  for (const QString& id : t.subjectOrder) {
    QString name;
    QColor color(0xFF888888u);
    bool found = false;
    // The buddy's own list is searched first, then the user's. Once found is set later matches are
    // ignored, so the buddy's name and colour win when both lists hold the id.
    for (const QList<Subject>* list : std::initializer_list<const QList<Subject>*>{&data_.subjects, &mine}) {
      for (const Subject& s : *list)
        if (!found && s.id == id) {
          name = s.name;
          color = QColor::fromRgba(QRgb(quint32(s.colorValue)));
          found = true;
        }
    }
    // An id in neither list is shown with its first letter raised, so "physics" reads "Physics",
    // in the default grey.
    if (!found) name = id.isEmpty() ? QStringLiteral("Unknown") : id.left(1).toUpper() + id.mid(1);
    auto* row = new ui::ReportCard(QString(), page);
    row->setObjectName(QStringLiteral("subjectRow"));
    auto* head = new QHBoxLayout;
    auto* dot = new QWidget(row);
    dot->setFixedSize(10, 10);
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;").arg(color.name()));
    head->addWidget(dot);
    head->addWidget(label(name, 14, 600, Qt::white, row), 1);
    const qint64 b = t.buddySubjects.value(id, 0), u = t.userSubjects.value(id, 0);
    if (compare) {
      row->body()->addLayout(head);
      // Bars are scaled to the larger of the two times in this row: 3600 against 1800 seconds
      // gives a full and a half bar. Lengths therefore cannot be compared between rows.
      const double top = double(std::max(b, u));
      for (const auto& [who, secs, c] : {std::tuple{QStringLiteral("You"), u, kYou}, std::tuple{buddyName_, b, kBuddy}}) {
        auto* line = new QHBoxLayout;
        line->addWidget(label(who, 11, 600, c, row));
        line->addStretch(1);
        line->addWidget(label(buddyDayTimeText(secs), 11, 600, Qt::white, row));
        row->body()->addLayout(line);
        row->body()->addWidget(new buddyui::FractionBar(top > 0 ? secs / top : 0.0, c, row));
      }
    } else {
      head->addWidget(label(buddyDayTimeText(b), 13, 700, Qt::white, row));
      // The share is taken of the buddy's whole time in the period, so 1800 of 7200 seconds gives
      // "25.0%". The test avoids dividing by zero.
      const double share = t.buddySeconds > 0 ? 100.0 * b / t.buddySeconds : 0.0;
      auto* pct = label(QString::number(share, 'f', 1) + QStringLiteral("%"), 12, 500, buddyui::kGrey, row);
      pct->setObjectName(QStringLiteral("subjectShare"));
      head->addWidget(pct);
      row->body()->addLayout(head);
    }
    v->addWidget(row);
  }
  return page;
}

// The screen is created without a parent, so whoever calls this has to place it or delete it.
QWidget* createBuddyAnalyticsScreen(PartnerProvider& partner, const QString& buddyId, const QString& buddyName,
                                    const QColor& accent) {
  return new BuddyAnalyticsScreen(partner, buddyId, buddyName, accent);
}

}  // namespace orv
