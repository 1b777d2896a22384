/*
 * Lets a user log, browse and delete mock test reviews behind a switch kept in the user's profile.
 * GtReviewPage reads that setting in a coroutine, then showState puts either a GtReviewScreen or a
 * notice under the switch. The screen draws itself anew from the provider's list at each changed
 * signal; its dialog and the LogGtForm sheet write through the provider and never edit the list
 * themselves. Coroutines here can outlive the widgets that start them, so they take guarded
 * pointers as parameters and test them before touching a widget again.
 */
#include "planner/ui/GtReviewPage.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLibrary>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "account/UserProfile.h"
#include "common/Clock.h"
#include "common/Diagnostics.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Fonts.h"
#include "common/ui/Overlay.h"
#include "common/ui/Paint.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/Widgets.h"
#include "planner/ui/GtTrendChart.h"
#include "planner/ui/PlannerIcons.h"
#include "platform/cloud/DocumentStore.h"
#include "studylog/ui/ReportWidgets.h"
#include "telemetry/CrashHooks.h"

namespace orv::ui {

namespace {

// The colours carry meaning throughout: red for recall errors, wrong answers and the delete
// action, cyan for bouncers and the enable switch, green for correct and grey for skipped.
const QColor kGtRed(0xFF, 0x4B, 0x4B);
const QColor kGtCyan(0x00, 0xE5, 0xFF);
const QColor kGtGreen(0x00, 0xE6, 0x76);
const QColor kGtGrey(0x9E, 0x9E, 0x9E);

TextBlock* gtText(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr) {
  auto* t = new TextBlock(text, parent);
  t->setTextFont(font);
  t->setColor(color);
  return t;
}

// One decimal and no percent sign, which the callers add: 66.666 becomes "66.7".
QString gtPercent(double v) { return QString::number(v, 'f', 1); }

// A rounded box painted with a fill (or a vertical gradient) and a border.
class GtBox : public QWidget {
 public:
  // Passing the same colour as top and bottom gives a flat fill. A border width of 0 draws no
  // border.
  GtBox(QColor top, QColor bottom, QColor border, qreal borderWidth, qreal radius, QWidget* parent = nullptr)
      : QWidget(parent), top_(top), bottom_(bottom), border_(border), borderWidth_(borderWidth), radius_(radius) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so the box shrinks by half the border width on each side;
    // otherwise the outer half of the border would be cut off at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(borderWidth_ / 2, borderWidth_ / 2, -borderWidth_ / 2, -borderWidth_ / 2);
    // The gradient runs from the top left to the bottom right corner, so on a wide box the colours
    // change diagonally.
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, top_);
    g.setColorAt(1, bottom_);
    // Width 0 needs NoPen, because Qt draws a pen of width 0 as a hairline one pixel wide.
    p.setPen(borderWidth_ > 0 ? QPen(border_, borderWidth_) : Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(r, radius_, radius_);
  }

 private:
  QColor top_, bottom_, border_;
  qreal borderWidth_, radius_;
};

// The small glowing dot before a tile's title.
class GtDot : public QWidget {
 public:
  // The dot is 6 wide inside a widget of 14, which leaves 4 on every side for the glow to fade
  // out.
  GtDot(QColor color, QWidget* parent) : QWidget(parent), color_(color) { setFixedSize(14, 14); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    drawBoxShadow(p, QRectF(4, 4, 6, 6), 3, withAlpha(color_, 0.8), 4);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawEllipse(QRectF(4, 4, 6, 6));
  }

 private:
  QColor color_;
};

// A painted planner icon of a fixed size.
class GtIcon : public QWidget {
 public:
  GtIcon(PlannerIcon icon, QColor color, int size, QWidget* parent = nullptr) : QWidget(parent), icon_(icon), color_(color) {
    setFixedSize(size, size);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintPlannerIcon(p, icon_, QRectF(rect()), color_);
  }

 private:
  PlannerIcon icon_;
  QColor color_;
};

// The name serves as a prefix too: "gtRecallTile" also yields "gtRecallTileValue" and
// "gtRecallTileCaption" for the texts inside. The tile is made without a parent and gets one when
// the caller's layout is installed in a widget, so it must be added to a layout.
QWidget* gtTile(const char* name, const QString& title, const QString& value, const QString& caption, QColor color) {
  auto* tile = new GtBox(withAlpha(color, 0.15), withAlpha(color, 0.02), withAlpha(color, 0.3), 1, 24);
  tile->setObjectName(QString::fromLatin1(name));
  auto* col = new QVBoxLayout(tile);
  col->setContentsMargins(18, 16, 18, 16);
  col->setSpacing(6);
  auto* head = new QHBoxLayout;
  head->setSpacing(6);
  head->addWidget(new GtDot(color, tile));
  head->addWidget(gtText(title, uiFont(13, 800, 1.2), color, tile), 1);
  col->addLayout(head);
  auto* v = gtText(value, uiFont(36, 900), Qt::white, tile);
  v->setObjectName(QString::fromLatin1(name) + QStringLiteral("Value"));
  col->addWidget(v);
  auto* c = gtText(caption, uiFont(11), withAlpha(Qt::white, 0.54), tile);
  c->setObjectName(QString::fromLatin1(name) + QStringLiteral("Caption"));
  col->addWidget(c);
  return tile;
}

QWidget* gtGuideCard() {
  const QColor accent = currentTheme().accent;
  auto* card = new GtBox(withAlpha(accent, 0.08), withAlpha(accent, 0.08), withAlpha(accent, 0.3), 1, 20);
  card->setObjectName(QStringLiteral("gtGuideCard"));
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(18, 16, 18, 16);
  col->setSpacing(8);
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  head->addWidget(new GtIcon(PlannerIcon::Sparkle, accent, 20, card));
  head->addWidget(gtText(QStringLiteral("How to analyze your GT"), uiFont(15, 800), Qt::white, card), 1);
  col->addLayout(head);
  // Four runs: two bold white lead-ins and their explanations.
  auto* text = new QLabel(card);
  text->setObjectName(QStringLiteral("gtGuideText"));
  text->setTextFormat(Qt::RichText);
  text->setWordWrap(true);
  text->setFont(uiFont(13));
  text->setText(QStringLiteral(
      "<div style='line-height:150%; color:rgba(255,255,255,179)'>"
      "<b style='color:white'>• Recall Errors: </b>Marks lost from concepts you already studied. Aim to minimize these "
      "as they define the top rank holders.<br/>"
      "<b style='color:white'>• Bouncers: </b>Questions completely out of your syllabus. Try to improve your guessing "
      "accuracy here.</div>"));
  col->addWidget(text);
  return card;
}

// The chart module (planner/ui/GtTrendChart.h), opened on the first chart: next
// to the executable, else where the build put it.
GtTrendChartFunction gtTrendChartFunction(QString* problem) {
  // Both outcomes are kept for the life of the process. A found function is reused, and a
  // non-empty failure text stops later calls from trying the load again, so a chart module that
  // turns up afterwards is noticed only after a restart.
  static GtTrendChartFunction fn = nullptr;
  static QString failure;
  if (!fn && failure.isEmpty()) {
    // Destroying a QLibrary does not unload the library, so the function pointer stays valid after
    // this local object is gone.
    QLibrary lib(QCoreApplication::applicationDirPath() + QStringLiteral("/" ORVANE_GTCHART_MODULE_NAME));
    if (!lib.load()) lib.setFileName(QStringLiteral(ORVANE_GTCHART_MODULE_PATH));
    // After a successful first load this second load() simply reports success; after a failed one
    // it tries the fallback path set above. A module that loads but lacks the symbol ends as a
    // failure too.
    fn = lib.load() ? reinterpret_cast<GtTrendChartFunction>(lib.resolve(kGtTrendChartSymbol)) : nullptr;
    if (!fn) failure = lib.errorString();
  }
  *problem = failure;
  return fn;
}

// The "Recall Error Trend" chart: oldest test first.
QWidget* gtTrendChart(const QList<GtReview>& newestFirst) {
  const QColor accent = currentTheme().accent;
  const int n = int(newestFirst.size());
  GtTrendChartInput in;
  for (int i = 0; i < n; ++i) {
    // The list comes newest first and the chart wants oldest first, so the index is mirrored. With
    // three reviews, i = 0 takes entry 2 and gets the label "GT 1", and the newest becomes "GT 3".
    in.values.append(double(newestFirst[n - 1 - i].recallErrors));
    in.labels.append(gtChartLabel(i, n));
  }
  in.accent = accent;
  in.fillTop = withAlpha(accent, 0.4);
  in.fillBottom = withAlpha(accent, 0);
  in.labelFont = uiFont(10, 700);
  in.labelColor = withAlpha(Qt::white, 0.54);
  in.gridColor = withAlpha(Qt::white, 0.05);

  auto* card = new GtBox(QColor(0, 0, 0, 77), QColor(0, 0, 0, 77), withAlpha(Qt::white, 0.05), 1.5, 24);
  card->setObjectName(QStringLiteral("gtTrendCard"));
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(12, 16, 16, 8);
  QString problem;
  QWidget* view = nullptr;
  // The chart comes from a module loaded at run time, so a missing module must not take the page
  // down: a line of text takes the chart's place in the same card, and the reason goes to the
  // debug output.
  if (const GtTrendChartFunction make = gtTrendChartFunction(&problem)) {
    view = make(in, card);
  } else {
    debugLine(QStringLiteral("The trend chart cannot be shown: ") + problem);
    view = gtText(QStringLiteral("The trend chart cannot be shown."), uiFont(13, 500), withAlpha(Qt::white, 0.54), card);
  }
  // Applies to the chart and to the fallback text alike, so the card has the same height either
  // way.
  view->setFixedHeight(220);
  col->addWidget(view);
  return card;
}

QWidget* gtCountBox(const QString& label, qint64 value, QColor color) {
  auto* box = new GtBox(withAlpha(color, 0.1), withAlpha(color, 0.1), withAlpha(color, 0.3), 1, 16);
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(8, 10, 8, 10);
  // Label and number are one text with a line break, so both are centred together and share the
  // font.
  auto* t = gtText(label + QLatin1Char('\n') + QString::number(value), uiFont(12, 800), color, box);
  t->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  col->addWidget(t);
  return box;
}

// Builds the card for one review. The card keeps no link to the review beyond its id property;
// later changes reach the screen through a full rebuild. onDelete must be callable, since the
// button invokes it without a test.
QWidget* gtPastTestCard(const GtReview& r, std::function<void()> onDelete) {
  auto* card = new GtBox(QColor(255, 255, 255, 13), QColor(255, 255, 255, 8), QColor(255, 255, 255, 20), 1, 20);
  card->setObjectName(QStringLiteral("gtPastTest"));
  card->setProperty("reviewId", r.id);
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(16, 14, 12, 14);
  col->setSpacing(10);
  auto* top = new QHBoxLayout;
  auto* name = gtText(r.testName, uiFont(16, 700), Qt::white, card);
  name->setObjectName(QStringLiteral("gtPastTestName"));
  // The name takes the spare width of the row and is cut with an ellipsis, so a long one cannot
  // push the date and the delete button out of the card.
  name->setElide(true);
  top->addWidget(name, 1);
  auto* chip = new QLabel(r.dateTaken.toString(QStringLiteral("MMM dd, yyyy")), card);
  chip->setObjectName(QStringLiteral("gtPastTestDate"));
  chip->setTextFormat(Qt::PlainText);
  chip->setFont(uiFont(11, 600));
  chip->setStyleSheet(QStringLiteral("background:rgba(255,255,255,20);color:rgba(255,255,255,190);border-radius:10px;"
                                     "padding:3px 9px;"));
  top->addWidget(chip);
  auto* del = new GlyphButton(Glyph::Delete, QStringLiteral("Delete"), card, 32);
  del->setObjectName(QStringLiteral("gtPastTestDelete"));
  del->setColor(withAlpha(Qt::white, 0.6));
  // The card is the connection's context, so the callback is dropped with the card when a rebuild
  // removes it.
  QObject::connect(del, &GlyphButton::clicked, card, [onDelete] { onDelete(); });
  top->addWidget(del);
  col->addLayout(top);
  auto* boxes = new QHBoxLayout;
  boxes->setSpacing(10);
  // Equal stretch factors keep the three boxes the same width, however long their numbers are.
  boxes->addWidget(gtCountBox(QStringLiteral("Correct"), r.correct, kGtGreen), 1);
  boxes->addWidget(gtCountBox(QStringLiteral("Wrong"), r.wrong, kGtRed), 1);
  boxes->addWidget(gtCountBox(QStringLiteral("Skipped"), r.skipped(), kGtGrey), 1);
  col->addLayout(boxes);
  auto* divider = new QWidget(card);
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("background:rgba(255,255,255,20);"));
  col->addWidget(divider);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(new GtIcon(PlannerIcon::Exam, kGtRed, 16, card));
  auto* recall = gtText(QString::number(r.recallErrors) + QStringLiteral(" Recall Errors"), uiFont(13, 700), kGtRed, card);
  recall->setObjectName(QStringLiteral("gtPastTestRecall"));
  bottom->addWidget(recall, 1);
  bottom->addWidget(new GtIcon(PlannerIcon::Sparkle, kGtCyan, 16, card));
  auto* acc = gtText(gtPercent(bouncerAccuracy(r)) + QStringLiteral("% Bouncers"), uiFont(13, 700), kGtCyan, card);
  acc->setObjectName(QStringLiteral("gtPastTestBouncers"));
  bottom->addWidget(acc);
  col->addLayout(bottom);
  return card;
}

// Builds one input of the log form; its object name is also the key that LogGtForm::field looks it
// up by.
QLineEdit* gtField(const char* name, const QString& text, bool numeric, QWidget* parent) {
  auto* f = new QLineEdit(text, parent);
  f->setObjectName(QString::fromLatin1(name));
  // Blocks anything but digits while typing, yet lets the field be empty. A validator does not
  // hold back setText, so text set from code is not filtered.
  if (numeric) f->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), f));
  f->setStyleSheet(QStringLiteral("QLineEdit{background:rgba(255,255,255,13);border:none;border-radius:12px;"
                                  "padding:10px 12px;color:white;font-size:15px;}"
                                  "QLineEdit:read-only{background:rgba(255,255,255,5);color:rgba(255,255,255,120);}"));
  return f;
}

// A field with its label above it.
QWidget* gtLabelled(const QString& label, QLineEdit* field) {
  auto* box = new QWidget;
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);
  col->addWidget(gtText(label, uiFont(12, 600), withAlpha(Qt::white, 0.7), box));
  col->addWidget(field);
  return box;
}

}  // namespace

QString gtChartLabel(double position, int count) {
  // floor, not a plain cast: a cast would turn -0.2 into 0 and label a point left of the first
  // test. With count 5, position 2.7 gives "GT 3", while -0.2 and 5.0 give an empty text.
  const int whole = int(std::floor(position));
  if (whole < 0 || whole > count - 1) return QString();
  return QStringLiteral("GT ") + QString::number(whole + 1);
}

// ---- GtReviewScreen ----

GtReviewScreen::GtReviewScreen(GtReviewProvider& provider, QWidget* parent)
    : QWidget(parent), provider_(&provider), column_(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("gtReviewScreen"));
  column_->setContentsMargins(0, 8, 0, 0);
  column_->setSpacing(16);
  const ThemeColors& t = currentTheme();
  // The button is never put in column_, because rebuild clears that layout while the button has to
  // stay and keep its connection.
  logButton_ = new FlatButton(QStringLiteral("+  Log GT"), this);
  logButton_->setObjectName(QStringLiteral("gtLogButton"));
  logButton_->setFill(t.accent);
  logButton_->setTextColor(Qt::black);
  logButton_->setTextFont(uiFont(15, 700));
  logButton_->setCornerRadius(16);
  logButton_->setPadding(16, 22);
  logButton_->resize(logButton_->sizeHint());
  connect(logButton_, &FlatButton::clicked, this, &GtReviewScreen::openLogForm);
  // Each change in the provider redraws the whole screen. The direct call below draws the state
  // that exists already, for which no signal will come.
  connect(&provider, &GtReviewProvider::changed, this, &GtReviewScreen::rebuild);
  rebuild();
}

// Once shown inside a scroll area, the button is a child of that area and no longer dies with the
// screen, so it is deleted here. If the area went first it took the button along, which the
// guarded pointer shows as null. A button still owned by the screen is left to the normal child
// cleanup.
GtReviewScreen::~GtReviewScreen() {
  if (buttonHost_) buttonHost_->removeEventFilter(this);
  if (logButton_ && logButton_->parent() != this) delete logButton_.data();
}

FlatButton* GtReviewScreen::logButton() const { return logButton_; }

// The host is looked up on the first show and not in the constructor, as the screen may not have
// been placed in its final parents by then. Host search and first fetch each happen once; the
// button is placed again on every show.
void GtReviewScreen::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // The button floats over the scroll area that holds the page, when there is one.
  if (!buttonHost_) {
    QWidget* host = this;
    // Walks up the parents and stops at the nearest scroll area; without one the button stays on
    // the screen itself.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
      if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
        host = area;
        break;
      }
    buttonHost_ = host;
    if (host != this) {
      // The area itself becomes the parent, not its scrolled content, so the button stays put
      // while the page moves.
      logButton_->setParent(host);
      host->installEventFilter(this);
    }
    // setParent hides a widget, so the button must be shown explicitly after the move.
    logButton_->show();
  }
  placeLogButton();
  if (!fetched_) {
    // Set before the fetch is queued, so hiding and showing the page again does not ask the
    // provider a second time.
    fetched_ = true;
    // After the first frame.
    QTimer::singleShot(0, this, [p = provider_] {
      if (p) p->fetchGtReviews();
    });
  }
}

// Only watches the host to keep the button in its corner; the event is passed on and never
// swallowed.
bool GtReviewScreen::eventFilter(QObject* watched, QEvent* e) {
  if (watched == buttonHost_ && (e->type() == QEvent::Resize || e->type() == QEvent::Show)) placeLogButton();
  return QWidget::eventFilter(watched, e);
}

// Keeps 24 pixels to the host's right and bottom edges: in a host 800 wide, a button 120 wide goes
// to x = 656. Does nothing before the first show has chosen a host.
void GtReviewScreen::placeLogButton() {
  if (!logButton_ || !buttonHost_) return;
  logButton_->resize(logButton_->sizeHint());
  logButton_->move(buttonHost_->width() - logButton_->width() - 24, buttonHost_->height() - logButton_->height() - 24);
  // Sibling widgets such as the viewport would otherwise be able to cover it.
  logButton_->raise();
}

// Builds one of three views from scratch: a spinner, the guide with an empty notice, or the guide
// with tiles, chart and cards. Clearing comes first, so pointers to widgets of the previous view
// must not be kept across a changed signal.
void GtReviewScreen::rebuild() {
  clearLayout(column_);
  if (!provider_) return;
  const QList<GtReview>& reviews = provider_->reviews();
  // The spinner appears only when there is nothing to show yet; a reload with reviews present
  // leaves them on screen.
  if (provider_->loading() && reviews.isEmpty()) {
    auto* spinner = new Spinner(this);
    spinner->setObjectName(QStringLiteral("gtLoading"));
    spinner->setColor(currentTheme().accent);
    column_->addSpacing(60);
    column_->addWidget(spinner, 0, Qt::AlignHCenter);
    column_->addStretch(1);
    return;
  }
  column_->addWidget(gtGuideCard());
  if (reviews.isEmpty()) {
    auto* empty = new QWidget(this);
    empty->setObjectName(QStringLiteral("gtEmpty"));
    auto* col = new QVBoxLayout(empty);
    col->setContentsMargins(0, 32, 0, 32);
    col->setSpacing(12);
    auto* badge = new GtBox(withAlpha(currentTheme().accent, 0.15), withAlpha(currentTheme().accent, 0.15),
                            Qt::transparent, 0, 48, empty);
    badge->setFixedSize(96, 96);
    auto* bl = new QVBoxLayout(badge);
    bl->addWidget(new GtIcon(PlannerIcon::Exam, currentTheme().accent, 44, badge), 0, Qt::AlignCenter);
    col->addWidget(badge, 0, Qt::AlignHCenter);
    auto* title = gtText(QStringLiteral("No GTs logged yet."), uiFont(20, 700), Qt::white, empty);
    title->setAlignment(Qt::AlignHCenter);
    col->addWidget(title);
    auto* hint = gtText(QStringLiteral("Log your first Grand Test to analyze\nyour recall errors and bouncers."), uiFont(14),
                        withAlpha(Qt::white, 0.54), empty);
    hint->setAlignment(Qt::AlignHCenter);
    col->addWidget(hint);
    column_->addWidget(empty);
    column_->addStretch(1);
    return;
  }
  // The list is newest first, so the tiles describe the latest test. The early return above
  // guarantees that there is an entry.
  const GtReview& latest = reviews.first();
  auto* tiles = new QHBoxLayout;
  tiles->setSpacing(14);
  tiles->addWidget(gtTile("gtRecallTile", QStringLiteral("Recall Errors"), QString::number(latest.recallErrors),
                          QStringLiteral("Lost marks you already knew"), kGtRed),
                   1);
  tiles->addWidget(gtTile("gtBouncerTile", QStringLiteral("Bouncer Acc"), gtPercent(bouncerAccuracy(latest)) + QStringLiteral("%"),
                          QString::number(latest.correctBouncers) + QStringLiteral(" / ") +
                              QString::number(latest.bouncers()) + QStringLiteral(" bouncers"),
                          kGtCyan),
                   1);
  column_->addLayout(tiles);
  column_->addWidget(gtText(QStringLiteral("Recall Error Trend"), uiFont(18, 700), Qt::white, this));
  column_->addWidget(gtTrendChart(reviews));
  column_->addWidget(gtText(QStringLiteral("Past Tests"), uiFont(18, 700), Qt::white, this));
  for (const GtReview& r : reviews) {
    // The id is copied because the callback runs long after this loop, when the review that r
    // refers to may have been replaced or removed.
    const QString id = r.id;
    column_->addWidget(gtPastTestCard(r, [self = QPointer<GtReviewScreen>(this), id] {
      if (self) self->confirmDelete(id);
    }));
  }
  // Room to scroll the last card up from under the floating button.
  column_->addSpacing(80);
  column_->addStretch(1);
}

// Asks first, then deletes through the provider. The screen removes nothing itself: the card goes
// away with the rebuild that the provider's changed signal sets off.
void GtReviewScreen::confirmDelete(const QString& id) {
  auto* panel = new DialogPanel(QStringLiteral("Delete Review"));
  panel->setObjectName(QStringLiteral("gtDeleteDialog"));
  panel->body()->addWidget(textLabel(QStringLiteral("Are you sure you want to delete this GT review?"), 14, 400,
                                     withAlpha(Qt::white, 0.8)));
  auto* cancel = dialogButton(QStringLiteral("Cancel"), Qt::transparent, panel);
  cancel->setObjectName(QStringLiteral("gtDeleteCancel"));
  auto* del = dialogButton(QStringLiteral("Delete"), Qt::transparent, panel);
  del->setObjectName(QStringLiteral("gtDeleteConfirm"));
  del->setTextColor(kGtRed);
  connect(cancel, &FlatButton::clicked, panel, [panel] { closeEnclosingLayer(panel); });
  // The handler takes the provider and the id by value and not the screen, so the deletion does
  // not depend on the screen still being there.
  connect(del, &FlatButton::clicked, panel, [panel, provider = provider_, id] {
    // Not awaited: the card leaves the list once the cloud delete is done.
    if (provider) {
      // Pointer and id are parameters, not captures. The lambda object is a temporary that is gone
      // after this statement, while parameters are copied into the coroutine and survive its
      // suspension; captures would dangle after the first co_await.
      [](QPointer<GtReviewProvider> p, QString id) -> QCoro::Task<void> {
        try {
          co_await p->deleteGtReview(id);
        } catch (const std::exception&) {
          // Printed by the provider; ends where every uncaught failure does.
          recordUncaught(std::current_exception(), QStringLiteral("deleteGtReview"));
        }
      }(provider, id);
    }
    // Runs as soon as the coroutine first suspends, so the dialog closes without waiting for the
    // result.
    closeEnclosingLayer(panel);
  });
  panel->addActions({cancel, del});
  showDialog(this, panel);
}

void GtReviewScreen::openLogForm() {
  if (!provider_) return;
  LayerOptions options;
  options.maxHeightFraction = 1.0;
  showBottomSheet(this, new LogGtForm(*provider_), options);
}

// ---- GtReviewPage ----

GtReviewPage::GtReviewPage(GtReviewProvider& provider, cloud::DocumentStore* store, QWidget* parent)
    : QWidget(parent), provider_(&provider), store_(store), alive_(std::make_shared<bool>(true)),
      column_(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("gtReviewPage"));
  column_->setContentsMargins(20, 16, 20, 16);
  column_->setSpacing(12);
  // Read once here; the profile read and every later write of the setting use this user id, even
  // if the provider's changes while the page exists.
  uid_ = provider.uid();
  if (uid_.isEmpty()) return;  // signed out: an empty view
  auto* spinner = new Spinner(this);
  spinner->setObjectName(QStringLiteral("gtProfileLoading"));
  spinner->setColor(currentTheme().accent);
  body_ = spinner;
  column_->addSpacing(60);
  column_->addWidget(spinner, 0, Qt::AlignHCenter);
  column_->addStretch(1);
  // Without a store there is no profile to read, so the page shows the switch at once, in the off
  // position.
  if (!store_) {
    showState();
    return;
  }
  // Started and left to run. The guarded pointers and the shared flag are parameters so that they
  // live in the coroutine and can be tested after the page is gone.
  [](QPointer<GtReviewPage> self, std::shared_ptr<bool> alive, QPointer<cloud::DocumentStore> store,
     QString uid) -> QCoro::Task<void> {
    // Stays empty if the read fails, which counts as off below; the error is only logged and the
    // page still leaves its spinner.
    std::optional<bool> enabled;
    try {
      const UserProfile profile = co_await fetchUserProfile(*store, uid);
      enabled = profile.isGtReviewEnabled;
    } catch (const std::exception& e) {
      debugError(QStringLiteral("GT review page: the profile could not be read: "), e);
    }
    // The page may have been destroyed during the wait. This test must come before any use of
    // self.
    if (!*alive || !self) co_return;
    // A choice already made on the page wins over the value from the profile.
    if (!self->enabled_) self->enabled_ = enabled.value_or(false);
    self->showState();
  }(this, alive_, store_, uid_);
}

// The flag is shared with the profile coroutine and turns false before the base class parts are
// torn down, so a late reply leaves the page alone.
GtReviewPage::~GtReviewPage() { *alive_ = false; }

// Replaces everything in the column, switch included, from enabled_. Earlier switch_ and body_
// pointers are stale afterwards, which is why body_ is cleared first and both are set again.
void GtReviewPage::showState() {
  clearLayout(column_);
  body_ = nullptr;
  auto* row = new QHBoxLayout;
  row->addWidget(gtText(QStringLiteral("Enable GT Review System"), uiFont(16, 700), currentTheme().text, this), 1);
  switch_ = new ToggleSwitch(kGtCyan, this);
  switch_->setObjectName(QStringLiteral("gtEnableSwitch"));
  // Set before the signal is connected, so that showing the stored state cannot count as a user's
  // choice and trigger a write.
  switch_->setOn(enabled_.value_or(false));
  connect(switch_, &ToggleSwitch::toggled, this, [this](bool on) { setReviewEnabled(on); });
  row->addWidget(switch_);
  column_->addLayout(row);
  if (enabled_.value_or(false)) {
    // The provider is guarded and may be gone by now; an empty widget then keeps body_ valid.
    body_ = provider_ ? new GtReviewScreen(*provider_, this) : new QWidget(this);
    column_->addWidget(body_, 1);
  } else {
    auto* off = new QWidget(this);
    off->setObjectName(QStringLiteral("gtDisabled"));
    auto* col = new QVBoxLayout(off);
    col->setContentsMargins(0, 80, 0, 40);
    col->setSpacing(16);
    col->addWidget(new GtIcon(PlannerIcon::Exam, withAlpha(Qt::white, 0.12), 88, off), 0, Qt::AlignHCenter);
    auto* text = gtText(QStringLiteral("GT Review is disabled."), uiFont(16, 600), withAlpha(Qt::white, 0.54), off);
    text->setAlignment(Qt::AlignHCenter);
    col->addWidget(text);
    body_ = off;
    column_->addWidget(off, 1);
  }
}

// Takes the user's choice at once and writes it in the background. A failed write is only logged:
// the page keeps showing the choice made here.
void GtReviewPage::setReviewEnabled(bool on) {
  enabled_ = on;
  // The switch itself is kept; only what lies below it changes.
  QPointer<cloud::DocumentStore> store = store_;
  const QString uid = uid_;
  // Holds no reference to the page, so the write goes on when the user leaves it in the meantime.
  [](QString uid, bool on, QPointer<cloud::DocumentStore> store) -> QCoro::Task<void> {
    try {
      co_await setGtReviewEnabled(uid, on, store.data());
    } catch (const std::exception& e) {
      debugError(QStringLiteral("setGtReviewEnabled failed: "), e);
    }
  }(uid, on, store);
  // showState clears the column with the very switch whose toggled signal is being handled.
  // Waiting for the next turn of the event loop lets that handler return first; as the context
  // object, the page cancels the call if it is destroyed.
  QTimer::singleShot(0, this, [this] { showState(); });
}

// ---- LogGtForm ----

LogGtForm::LogGtForm(GtReviewProvider& provider, QWidget* parent)
    : QWidget(parent),
      provider_(&provider),
      name_(gtField("gtFieldName", QStringLiteral("Mock Test"), false, this)),
      total_(gtField("gtFieldTotal", QStringLiteral("200"), true, this)),
      attempted_(gtField("gtFieldAttempted", QString(), true, this)),
      correct_(gtField("gtFieldCorrect", QString(), true, this)),
      wrong_(gtField("gtFieldWrong", QString(), true, this)),
      material_(gtField("gtFieldMaterial", QString(), true, this)),
      recall_(gtField("gtFieldRecall", QString(), true, this)),
      bouncers_(gtField("gtFieldBouncers", QString(), true, this)),
      saveButton_(new FlatButton(QStringLiteral("Save GT Review"), this)),
      saveSpinner_(new Spinner(saveButton_, 22, 3)) {
  setObjectName(QStringLiteral("logGtForm"));
  // paintEvent draws a shape with rounded corners, and what lies behind must show through outside
  // them.
  setAttribute(Qt::WA_TranslucentBackground);
  // Filled by updateWrong from the attempted and correct counts, never typed.
  wrong_->setReadOnly(true);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setAutoFillBackground(false);
  auto* body = new QWidget;
  body->setAutoFillBackground(false);
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(24, 24, 24, 24);
  col->setSpacing(14);
  col->addWidget(gtText(QStringLiteral("Log New GT"), uiFont(24, 700), Qt::white, body));
  col->addWidget(gtLabelled(QStringLiteral("Test Name"), name_));
  // Puts two labelled fields side by side at equal widths.
  auto pair = [col](QWidget* a, QWidget* b) {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(a, 1);
    row->addWidget(b, 1);
    col->addLayout(row);
  };
  pair(gtLabelled(QStringLiteral("Total Qs"), total_), gtLabelled(QStringLiteral("Attempted"), attempted_));
  pair(gtLabelled(QStringLiteral("Correct"), correct_), gtLabelled(QStringLiteral("Wrong"), wrong_));
  auto* divider = new QWidget(body);
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("background:rgba(255,255,255,26);"));
  col->addWidget(divider);
  col->addWidget(gtText(QStringLiteral("Analysis"), uiFont(18, 700), Qt::white, body));
  col->addWidget(gtText(QStringLiteral("Recall Errors are questions you got wrong despite studying them. Minimizing these "
                                       "is the key to top ranks."),
                        uiFont(12), withAlpha(Qt::white, 0.54), body));
  col->addWidget(gtLabelled(QStringLiteral("Questions from your material"), material_));
  col->addWidget(gtLabelled(QStringLiteral("Recall Errors (Wrong from material)"), recall_));
  col->addWidget(gtText(QStringLiteral("Bouncer Analysis"), uiFont(18, 700), Qt::white, body));
  col->addWidget(gtText(QStringLiteral("Bouncers are questions completely out of your syllabus. Track how well you guess "
                                       "them."),
                        uiFont(12), withAlpha(Qt::white, 0.54), body));
  col->addWidget(gtLabelled(QStringLiteral("Correct Bouncer Questions"), bouncers_));
  col->addSpacing(6);
  saveButton_->setObjectName(QStringLiteral("gtSaveButton"));
  saveButton_->setFill(currentTheme().accent);
  saveButton_->setTextColor(Qt::black);
  saveButton_->setTextFont(uiFont(16, 700));
  saveButton_->setCornerRadius(14);
  saveButton_->setFixedHeight(50);
  saveSpinner_->setColor(Qt::black);
  saveSpinner_->hide();
  connect(saveButton_, &FlatButton::clicked, this, &LogGtForm::save);
  col->addWidget(saveButton_);
  // The scroll area takes ownership of body, which was made without a parent.
  scroll->setWidget(body);
  outer->addWidget(scroll);
  // Only these two counts feed the wrong field. wrong_ itself is not connected, so setting it
  // cannot start a loop.
  connect(attempted_, &QLineEdit::textChanged, this, &LogGtForm::updateWrong);
  connect(correct_, &QLineEdit::textChanged, this, &LogGtForm::updateWrong);
  // Enter in any field saves, as the button does; Tab walks the fields in
  // reading order down to the button, scrolling each into view.
  QWidget* previous = nullptr;
  for (QLineEdit* f : {name_, total_, attempted_, correct_, wrong_, material_, recall_, bouncers_}) {
    connect(f, &QLineEdit::returnPressed, this, &LogGtForm::save);
    // setTabOrder links one pair at a time, so the pairs have to be set in sequence for the chain
    // to hold.
    if (previous) QWidget::setTabOrder(previous, f);
    previous = f;
  }
  QWidget::setTabOrder(previous, saveButton_);
  for (QLineEdit* f : {name_, total_, attempted_, correct_, wrong_, material_, recall_, bouncers_})
    f->installEventFilter(this);
  saveButton_->installEventFilter(this);
  // Set last. Size and focus handlers can run before this point, and they test these two pointers
  // to know whether the form is complete.
  scroll_ = scroll;
  body_ = body;
  // Queued, because the form is not yet in a visible sheet while its constructor runs. With the
  // field as context, the call is dropped if the form is destroyed first.
  QMetaObject::invokeMethod(name_, [f = name_] { f->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
}

// Asks for the size of the scrolled page, not of the scroll area, whose own hint does not follow
// its content. The sheet can so be as tall as the form needs.
QSize LogGtForm::sizeHint() const {
  if (!body_) return QWidget::sizeHint();
  const QSize inner = body_->sizeHint();
  return {inner.width(), heightForWidth(inner.width())};
}

// Wrapped texts get taller as the width shrinks, so the height is taken for the given width where
// the page's layout supports that, else from its plain size hint.
int LogGtForm::heightForWidth(int width) const {
  if (!body_) return QWidget::heightForWidth(width);
  return body_->hasHeightForWidth() ? body_->heightForWidth(width) : body_->sizeHint().height();
}

void LogGtForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The scroll area sizes its page by the page's minimum, which knows nothing
  // of the wrapped texts: give it the height the page needs at this width, so
  // a form taller than the sheet scrolls instead of being squeezed.
  if (body_ && scroll_) body_->setMinimumHeight(heightForWidth(scroll_->viewport()->width()));
}

bool LogGtForm::eventFilter(QObject* watched, QEvent* event) {
  // The focused field or button is always scrolled into the sheet's view.
  if (event->type() == QEvent::FocusIn)
    if (auto* w = qobject_cast<QWidget*>(watched); w && scroll_)
      QMetaObject::invokeMethod(this, [this, guard = QPointer<QWidget>(w)] {
        if (guard) scroll_->ensureWidgetVisible(guard, 0, 24);
      }, Qt::QueuedConnection);
  return QWidget::eventFilter(watched, event);
}

QLineEdit* LogGtForm::field(const QString& objectName) const { return findChild<QLineEdit*>(objectName); }

// Runs on every keystroke in either field, so the text may be empty or half typed at that moment.
// A read-only field still accepts setText.
void LogGtForm::updateWrong() { wrong_->setText(gtWrongText(attempted_->text(), correct_->text())); }

// Brings button and spinner in line with saving_ and must be called after each change of it. The
// label is blanked while saving because the spinner sits in its place: one 22 high in the 50 high
// button lands 14 from the top.
void LogGtForm::refreshButton() {
  saveButton_->setEnabled(!saving_);
  saveButton_->setText(saving_ ? QString() : QStringLiteral("Save GT Review"));
  saveSpinner_->setVisible(saving_);
  saveSpinner_->move((saveButton_->width() - saveSpinner_->width()) / 2, (saveButton_->height() - saveSpinner_->height()) / 2);
}

void LogGtForm::save() {
  // Enter in a field and the button both lead here, so this test keeps a second press from storing
  // the review twice while the first save is under way.
  if (saving_ || !provider_) return;
  GtReview r;
  r.totalQuestions = gtCount(total_->text());
  r.attempted = gtCount(attempted_->text());
  r.correct = gtCount(correct_->text());
  r.wrong = gtCount(wrong_->text());
  r.fromStudyMaterial = gtCount(material_->text());
  r.recallErrors = gtCount(recall_->text());
  r.correctBouncers = gtCount(bouncers_->text());
  // A review without questions or attempts is not saved. This comes before saving_ is set, so the
  // form simply stays open and editable, without a message.
  if (r.totalQuestions == 0 || r.attempted == 0) return;
  saving_ = true;
  refreshButton();
  // Clearing the field falls back to the name it was prefilled with.
  r.testName = name_->text().isEmpty() ? QStringLiteral("Mock Test") : name_->text();
  r.dateTaken = Clock::instance().now();
  // The review is copied into the coroutine, so later edits in the form do not reach it. As
  // parameters, the guarded pointers survive the suspension, which captures of this temporary
  // lambda would not.
  [](QPointer<LogGtForm> self, QPointer<GtReviewProvider> provider, GtReview review) -> QCoro::Task<void> {
    // The error is kept until after the check below, since showing it needs a form that still
    // exists.
    std::optional<QString> failure;
    try {
      if (provider) co_await provider->addGtReview(std::move(review));
    } catch (const std::exception& e) {
      failure = errorText(e);
    }
    // The sheet may have been closed while the save ran; the review is stored all the same, only
    // the feedback is dropped.
    if (!self || !isMounted(self)) co_return;
    // After a failure the form stays open with its input, and resetting saving_ below enables the
    // button for another try. Success closes the sheet.
    if (failure) showSnack(self, QStringLiteral("Error: ") + *failure, kSnackDurationMs);
    else closeEnclosingLayer(self);
    self->saving_ = false;
    self->refreshButton();
  }(this, provider_, r);
}

void LogGtForm::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  // The shape reaches 30 below the widget, more than the corner radius of 28. The lower corners
  // and the bottom line are cut off there, so only the top looks rounded and the sheet joins the
  // lower edge straight.
  shape.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 30), 28, 28);
  p.fillPath(shape, currentTheme().gradient[0]);
  p.setPen(QPen(QColor(255, 255, 255, 31), 1));
  p.drawPath(shape);
}

}  // namespace orv::ui
