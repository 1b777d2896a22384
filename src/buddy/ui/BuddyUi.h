#pragma once
// What the buddy screens share: the holders they read, the failure text
// they show, plain-text labels, the avatar with its person placeholder,
// buttons, the confirmation dialog and the dark sheet panel. Every text of
// another user goes through a plain-text label.
#include <qcoro/qcorotask.h>

#include <QColor>
#include <QLabel>
#include <QScrollArea>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>

class QVBoxLayout;

namespace orv {
class PartnerProvider;
class ThemeProvider;
namespace flashcards {
class RecallProvider;
}
struct NudgeOutcome;
}

namespace orv::ui {
class FlatButton;
}

namespace orv::buddyui {

// Every buddy screen is made on the PartnerProvider it shows and drives.
inline const QColor kDefaultAccent{0x7C, 0x4D, 0xFF};
// Where the buddy chat imports a shared deck, asked at the import (so the
// flash cards come into being only then); empty or null: no import.
using RecallSource = std::function<flashcards::RecallProvider*()>;
// The accent colour of theme's room style (kDefaultAccent without a theme).
QColor accent(const ThemeProvider* theme);
inline const QColor kSheetFill{0x1E, 0x1E, 0x26};
inline const QColor kGrey{0x9E, 0x9E, 0x9E};

// A failure as the screens show it: a refusal of the buddy's own checks reads
// "Exception: " and its message; cloud failures their own text.
QString failureText(const std::exception& e);

QLabel* label(const QString& text, double px, int weight, const QColor& color, QWidget* parent = nullptr);
QWidget* divider(QWidget* parent = nullptr);
QWidget* dragHandle(QWidget* parent = nullptr);

// ui::transparentScrollArea whose content really lets the sheet or page show
// through (QScrollArea::setWidget turns the content's background filling on).
QScrollArea* scrollArea(QWidget* content, QWidget* parent = nullptr);

// A painted person icon (the placeholder of a missing mascot image).
class PersonIcon : public QWidget {
 public:
  PersonIcon(const QColor& color, int size, QWidget* parent = nullptr);
 protected:
  void paintEvent(QPaintEvent* event) override;
 private:
  QColor color_;
};

// The mascot image fitted into a size × size square, or the person icon on an
// accent-tinted rounded square when the path is empty.
QWidget* avatar(const QString& imagePath, int size, const QColor& accent, QWidget* parent = nullptr);

ui::FlatButton* filledButton(const QString& text, const QColor& fill, QWidget* parent = nullptr);
ui::FlatButton* outlinedButton(const QString& text, const QColor& color, QWidget* parent = nullptr);
// Enables or disables a button, dimming it while disabled.
void setButtonEnabled(ui::FlatButton* button, bool enabled);

// A dialog with a title, a text, "Cancel" and a confirming action in the given
// colour; onYes runs only for that action while context is still shown.
void confirm(QWidget* context, const QString& title, const QString& text, const QString& yes, const QColor& yesColor,
             std::function<void()> onYes);

// A nudge's message for 2 s: a confirmation on deep purple, any other on the
// dark snack colour.
void showNudgeMessage(QWidget* context, const NudgeOutcome& outcome);
// The chat's nudge: no cool-down (the panel's is not touched); confirms with
// "Nudged <name>! 👋".
QCoro::Task<void> nudgeFromChat(PartnerProvider& partner, QWidget* screen);

// A thin rounded bar filled to a fraction (clamped to 0..1) in a colour.
class FractionBar : public QWidget {
 public:
  FractionBar(double fraction, const QColor& color, QWidget* parent = nullptr);
 protected:
  void paintEvent(QPaintEvent* event) override;
 private:
  double fraction_;
  QColor color_;
};

// The dark fill of a bottom sheet with rounded top corners (from a paintEvent).
void paintSheetBackground(QWidget* sheet);

// The dark panel of a bottom sheet: rounded top corners, a drag handle, then body().
class SheetPanel : public QWidget {
  Q_OBJECT
 public:
  explicit SheetPanel(QWidget* parent = nullptr);
  QVBoxLayout* body() const { return body_; }
 protected:
  void paintEvent(QPaintEvent* event) override;
 private:
  QVBoxLayout* body_;
};

// Runs an operation without a caller, printing prefix + a failure.
void runDetached(QCoro::Task<void> task, const QString& prefix);

}  // namespace orv::buddyui
