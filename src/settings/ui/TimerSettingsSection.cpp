/*
 * Builds a collapsible card of timer options and keeps its rows in step with three outside
 * sources: display settings, model and theme. A tap on the header flips the visibility of one body
 * widget that holds all six rows. Changes travel from a row's callback to a setter or a dialog,
 * while shown values travel back only through refresh(). Nothing here subscribes to changes, so
 * refresh() has to be called again after one. The three sources are held by reference and must
 * outlive the section.
 */
#include "settings/ui/TimerSettingsSection.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "common/ui/AppTheme.h"
#include "common/ui/Fonts.h"
#include "common/ui/Palette.h"
#include "common/ui/SystemUi.h"
#include "common/ui/ThemeProvider.h"
#include "common/ui/Widgets.h"
#include "settings/SettingsModel.h"
#include "settings/ui/SettingsDialogs.h"
#include "settings/ui/SettingsTiles.h"
#include "timer/DisplaySettings.h"

namespace orv {

namespace {

const QColor kLightPurple(0xCE, 0x93, 0xD8);

// The header row of the expandable tile; a tap toggles it.
class ExpandHeader : public QWidget {
 public:
  // The callback is run without an empty check, so it must hold a callable; an empty std::function
  // would throw on the first tap.
  ExpandHeader(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("timerConfigurationHeader"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(52);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Acting on release with a bounds check lets the user cancel by dragging off the header before
    // letting go.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

// Drops the fraction instead of rounding, so 96.7 is shown as "96 px".
QString digitSizeText(double size) { return QString::number(qint64(std::trunc(size))) + QStringLiteral(" px"); }

}  // namespace

TimerSettingsSection::TimerSettingsSection(SettingsModel& model, DisplaySettings& display, ThemeProvider& theme,
                                           QWidget* parent)
    : SettingsCard(parent), model_(model), display_(display), theme_(theme) {
  setObjectName(QStringLiteral("timerSettingsSection"));

  header_ = new ExpandHeader([this] { toggleExpanded(); }, this);
  auto* headerRow = new QHBoxLayout(header_);
  headerRow->setContentsMargins(16, 0, 14, 0);
  auto* title = new ui::TextBlock(QStringLiteral("Timer Configuration"), header_);
  title->setTextFont(ui::uiFont(13.5, 600));
  title->setColor(Qt::white);
  // Lets clicks on the title fall through to the header, which does the toggling.
  title->setAttribute(Qt::WA_TransparentForMouseEvents);
  headerRow->addWidget(title, 1, Qt::AlignVCenter);
  arrow_ = new GlyphView(SettingsGlyph::ExpandMore, ui::withAlpha(Qt::white, 0.54), 22, header_);
  headerRow->addWidget(arrow_, 0, Qt::AlignVCenter);
  addRow(header_);

  // The rows share one container so that expanding or collapsing is a single visibility change and
  // the card's own row list stays untouched.
  body_ = new QWidget(this);
  auto* rows = new QVBoxLayout(body_);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  const QColor accent = theme.currentAccent().color;
  font_ = new SettingsActionTile(SettingsGlyph::Font, accent, QStringLiteral("Timer Font"), display_.selectedFont(), [this] {
    showTimerFontDialog(this, display_);
  }, false, body_);
  font_->setObjectName(QStringLiteral("timerFontTile"));
  digitSize_ = new SettingsActionTile(SettingsGlyph::DigitSize, accent, QStringLiteral("Digit Size"),
                                      digitSizeText(display_.digitSize()), [this] { showDigitSizeDialog(this, display_); },
                                      false, body_);
  digitSize_->setObjectName(QStringLiteral("digitSizeTile"));
  // The callback only writes the setting; the knob follows when refresh() passes the stored value
  // to setValue.
  flip_ = new SettingsSwitchTile(SettingsGlyph::Flip, accent, QStringLiteral("Flip Clock"),
                                 QStringLiteral("Animated digit transitions"), display_.useFlipClock(),
                                 [this](bool v) { display_.setUseFlipClock(v); }, false, body_);
  flip_->setObjectName(QStringLiteral("flipClockTile"));
  breaks_ = new SettingsSwitchTile(SettingsGlyph::Coffee, palette::lightBlue300, QStringLiteral("Break Logging"),
                                   QStringLiteral("Track time between sessions"), display_.breakTrackingEnabled(),
                                   [this](bool v) { display_.setBreakTrackingEnabled(v); }, false, body_);
  breaks_->setObjectName(QStringLiteral("breakLoggingTile"));
  // Unlike the other three switches, this one reads and writes through the model, not the display
  // settings.
  buddy_ = new SettingsSwitchTile(SettingsGlyph::Buddy, kLightPurple, QStringLiteral("Study Buddy Orvy"),
                                  QStringLiteral("Show partner on main timer"), model.showStudyBuddyOrvy(),
                                  [this](bool v) { model_.setShowBuddyOrvy(v); }, false, body_);
  buddy_->setObjectName(QStringLiteral("studyBuddyOrvyTile"));
  // The true argument marks this as the last row, which drops its divider; a row added below it
  // must take over that flag.
  immersive_ = new SettingsSwitchTile(SettingsGlyph::Immersive, palette::teal400, QStringLiteral("Immersive Mode"),
                                      QStringLiteral("Hide nav when timer runs"), display_.immersiveMode(),
                                      [this](bool v) { display_.setImmersiveMode(v); }, true, body_);
  immersive_->setObjectName(QStringLiteral("immersiveModeTile"));
  // The element type is spelled out because the list mixes two tile classes, from which no common
  // pointer type would be deduced.
  for (QWidget* row : std::initializer_list<QWidget*>{font_, digitSize_, flip_, breaks_, buddy_, immersive_})
    rows->addWidget(row);
  addRow(body_);
  // Matches the initial expanded_ = false and the ExpandMore arrow; setExpanded() returns early on
  // an equal value, so it could not set this state itself.
  body_->hide();
  // Gives the switches their accent colours, which the constructor arguments above do not cover.
  refresh();
}

void TimerSettingsSection::setExpanded(bool expanded) {
  if (expanded == expanded_) return;
  expanded_ = expanded;
  body_->setVisible(expanded);
  arrow_->setGlyph(expanded ? SettingsGlyph::ExpandLess : SettingsGlyph::ExpandMore);
  arrow_->setColor(expanded ? QColor(Qt::white) : ui::withAlpha(Qt::white, 0.54));
}

void TimerSettingsSection::toggleExpanded() { setExpanded(!expanded_); }

void TimerSettingsSection::refresh() {
  const RoomStyleAccent& accent = theme_.currentAccent();
  font_->setSubtitle(display_.selectedFont());
  digitSize_->setSubtitle(digitSizeText(display_.digitSize()));
  // Only these three icons follow the theme; the other rows keep the fixed colours given at
  // construction. The cast gives the list a single pointer type.
  for (SettingsActionTile* t : {font_, digitSize_, static_cast<SettingsActionTile*>(flip_)}) t->setColor(accent.color);
  flip_->setValue(display_.useFlipClock());
  breaks_->setValue(display_.breakTrackingEnabled());
  buddy_->setValue(model_.showStudyBuddyOrvy());
  immersive_->setValue(display_.immersiveMode());
  // The switch tracks of all four rows take the accent, including those whose icon colour is
  // fixed.
  for (SettingsSwitchTile* t : {flip_, breaks_, buddy_, immersive_}) t->setAccent(accent.color, accent.secondaryColor);
}

}  // namespace orv
