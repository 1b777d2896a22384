// The sheets offered after a stop of the "mcqs" or "running" activity: a wheel
// of counts, preselected on the last logged value, and one button that adds the
// chosen count to today's value. Closing the sheet any other way logs nothing.
#include "timer/ui/ActivityLoggers.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <functional>

#include "common/ui/AppContext.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Fonts.h"
#include "common/ui/Overlay.h"
#include "common/ui/Paint.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/WheelPicker.h"
#include "common/ui/Widgets.h"
#include "platform/prefs/Preferences.h"
#include "timer/ActivityLog.h"

namespace orv {

namespace {

const QColor kLoggerSheetBackground(0x1E, 0x1E, 0x2E);
const QColor kMcqColor = QColor::fromRgba(0xFFFFB74D);
const QColor kRunningColor = QColor::fromRgba(0xFF26C6DA);

// A round badge with a small glyph: a check mark for questions, a running track for distance.
class LoggerBadge : public QWidget {
 public:
  // The fixed size matters because paintEvent() draws both glyphs at literal coordinates in a 40
  // by 40 square; another size would leave them off centre.
  LoggerBadge(const QColor& color, bool track, QWidget* parent) : QWidget(parent), color_(color), track_(track) {
    setFixedSize(40, 40);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::withAlpha(color_, 0.18));
    p.drawEllipse(rect());
    p.setPen(QPen(color_, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (track_) {
      // An 18 by 12 box centred on (20, 20). The radius of 6 is half its height, so the short ends
      // become half circles and the outline reads as an oval track.
      p.drawRoundedRect(QRectF(11, 14, 18, 12), 6, 6);
      p.drawLine(QPointF(20, 14), QPointF(20, 26));
    } else {
      QPainterPath tick;
      tick.moveTo(13, 20.5);
      tick.lineTo(18, 25.5);
      tick.lineTo(27.5, 15);
      p.drawPath(tick);
    }
  }

 private:
  QColor color_;
  bool track_;
};

// Everything that differs between the two loggers. Both openers fill it by position, so a field
// added or moved here must be added or moved in each of their lists too. The callbacks get the
// wheel's index, not the logged value; turning one into the other is the opener's job.
struct LoggerSheetOptions {
  QString objectName;
  int height;
  QColor color;
  bool track;
  QString title;
  QString question;
  QStringList items;
  int initialIndex;
  std::function<QString(int index)> buttonLabel;
  // Logs the item; false leaves the sheet open.
  std::function<bool(int index)> log;
};

// The sheet both loggers share. It knows nothing of questions or kilometres: it shows the items,
// passes the wheel's index to the two callbacks and closes once log reports success.
class ActivityLoggerSheet : public QWidget {
 public:
  // The argument is moved into spec_ first, so the body has to read spec_ throughout; spec itself
  // no longer holds the texts and callbacks.
  explicit ActivityLoggerSheet(LoggerSheetOptions spec) : spec_(std::move(spec)) {
    setObjectName(spec_.objectName);
    setFixedHeight(spec_.height);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 28, 24, 24);
    col->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new LoggerBadge(spec_.color, spec_.track, this));
    auto* title = new ui::TextBlock(spec_.title, this);
    title->setTextFont(ui::uiFont(18, 700));
    header->addWidget(title, 1, Qt::AlignVCenter);
    col->addLayout(header);
    col->addSpacing(8);
    auto* question = new ui::TextBlock(spec_.question, this);
    question->setTextFont(ui::uiFont(14));
    question->setColor(ui::withAlpha(Qt::white, 0.6));
    col->addWidget(question);
    col->addSpacing(8);

    wheel_ = new ui::WheelPicker(this, 44);
    wheel_->setObjectName(QStringLiteral("loggerWheel"));
    wheel_->setItems(spec_.items);
    wheel_->setCurrentIndex(spec_.initialIndex);
    // The only stretch in the column: the wheel takes whatever the header, question and button
    // leave of the fixed height.
    col->addWidget(wheel_, 1);
    col->addSpacing(12);

    // The label is built from the wheel's own index, the same one a click hands to log, so the
    // text and the logged item agree from the start. This has to follow setItems() and
    // setCurrentIndex().
    button_ = new ui::FlatButton(spec_.buttonLabel(wheel_->currentIndex()), this);
    button_->setObjectName(QStringLiteral("loggerLogButton"));
    button_->setFill(spec_.color);
    button_->setTextColor(QColor(0x12, 0x12, 0x1C));
    button_->setTextFont(ui::uiFont(16, 700));
    button_->setCornerRadius(14);
    button_->setPadding(14, 16);
    col->addWidget(button_);

    // Connected only after the preselection above, because the slot uses button_, which has no
    // value until the button has been created.
    connect(wheel_, &ui::WheelPicker::currentIndexChanged, this,
            [this](int index) { button_->setText(spec_.buttonLabel(index)); });
    // The guard is made before log runs and asked after it, since logging calls out to other code
    // while this sheet is open. The order in the condition keeps that: log first, then the guard,
    // and only then is the sheet touched again.
    connect(button_, &ui::FlatButton::clicked, this, [this] {
      ui::ScreenGuard guard(this);
      if (spec_.log(wheel_->currentIndex()) && guard) ui::closeEnclosingLayer(this);
    });
  }

 protected:
  // The shape runs 24 px, one corner radius, past the bottom edge, so the lower arcs are clipped
  // away. On a sheet 360 px high it ends at 384 and its sides are still straight at 360.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Rounded top corners only: the sheet sits on the window's bottom edge.
    QPainterPath shape = ui::roundedRect(QRectF(rect()).adjusted(0, 0, 0, 24), 24);
    p.fillPath(shape, kLoggerSheetBackground);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::withAlpha(Qt::white, 0.24));
    // The grab handle, centred: on a sheet 400 px wide it spans x 180 to 220. It ends at y 14,
    // inside the layout's top margin of 28, so it can't touch the header.
    p.drawRoundedRect(QRectF(width() / 2.0 - 20, 10, 40, 4), 2, 2);
  }

 private:
  LoggerSheetOptions spec_;
  ui::WheelPicker* wheel_;
  ui::FlatButton* button_;
};

// Checks the context before the sheet is built, so that no widget is created when there is nowhere
// to show it.
void openSheet(QWidget* context, LoggerSheetOptions spec) {
  if (!ui::isMounted(context)) return;
  ui::showBottomSheet(context, new ActivityLoggerSheet(std::move(spec)));
}

}  // namespace

// The items run from 0 to kMaxMcqCount without gaps, so an item's index is its count and both
// callbacks use n directly: index 25 reads "Log 25 MCQs" and logs 25. Starting the list at 1 would
// break that. The log callback holds app and prefs by reference, so both have to outlive the
// sheet.
void openMcqLogger(AppContext& app, QWidget* context) {
  Preferences& prefs = *app.services().prefs;  // keeps the last logged values
  QStringList items;
  for (int i = 0; i <= kMaxMcqCount; ++i) items.append(QString::number(i));
  openSheet(context, LoggerSheetOptions{
                         QStringLiteral("mcqLoggerSheet"), 360, kMcqColor, false, QStringLiteral("MCQs Practiced"),
                         QStringLiteral("How many questions did you practice?"), items, initialMcqCount(prefs),
                         [](int n) { return QStringLiteral("Log %1 MCQs").arg(n); },
                         [&app, &prefs](int n) { return logMcqs(app.studyData(), prefs, n); }});
}

// Here the index is not the value: item i is the label of distances[i], so the two lists must keep
// the same order and length. Both callbacks copy distances, because the local list is gone once
// this function returns, while the sheet may call them later.
void openDistanceLogger(AppContext& app, QWidget* context) {
  Preferences& prefs = *app.services().prefs;
  const QList<double> distances = runningDistances();
  QStringList items;
  for (double km : distances) items.append(runningDistanceLabel(km));
  openSheet(context, LoggerSheetOptions{QStringLiteral("distanceLoggerSheet"), 380, kRunningColor, true,
                                QStringLiteral("Distance Run"), QStringLiteral("How many kilometres did you run?"),
                                items, initialRunningIndex(prefs),
                                [distances](int i) { return QStringLiteral("Log ") + runningDistanceLabel(distances[i]); },
                                [&app, &prefs, distances](int i) {
                                  return logRunningKm(app.studyData(), prefs, distances[i]);
                                }});
}

}  // namespace orv
