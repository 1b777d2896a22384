#pragma once
// The dialogs and the sheet that the settings drawer opens: the timer font and
// digit size dialogs, the display-name dialog, the delete confirmation and the
// mascot chooser.
#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QLineEdit;
class QSlider;
class QVBoxLayout;
class QHBoxLayout;

namespace orv::ui {
class FlatButton;
class ModalLayer;
class TextBlock;
}  // namespace orv::ui

namespace orv {

class MascotProvider;
class SettingsModel;
class DisplaySettings;
struct MascotPack;
struct RoomStyleAccent;

// The ten clock faces offered, in this order.
const QStringList& timerFontChoices();

// A dialog panel: #1C1C2E, rounded, a title, the content and a row of actions
// at the bottom right.
class SettingsDialog : public QWidget {
  Q_OBJECT
 public:
  SettingsDialog(const QString& title, QWidget* parent = nullptr);
  void setTitleStyle(const QColor& color, int weight);
  void setRadius(int radius) { radius_ = radius; }
  void setContent(QWidget* content);
  // A text button (or a filled one when fill is valid) that runs onPressed.
  ui::FlatButton* addAction(const QString& label, std::function<void()> onPressed, QColor fill = QColor(),
                            QColor text = QColor(), int weight = 600);
  QString title() const;
  ui::FlatButton* action(const QString& label) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ui::TextBlock* title_;
  QVBoxLayout* body_;
  QHBoxLayout* actions_;
  int radius_ = 28;
};

// "Select Timer Font": a 400 px list of the ten faces, each in its own face;
// a tap sets it and closes. The stored face carries a check mark.
ui::ModalLayer* showTimerFontDialog(QWidget* context, DisplaySettings& display);
// "Digit Size": a slider from 50 to 250 in steps of 10 that sets the size at
// every step; it follows the display settings while open.
ui::ModalLayer* showDigitSizeDialog(QWidget* context, DisplaySettings& display);
// "Change Display Name", prefilled with the current name; Save trims and
// saves a name that is not blank.
ui::ModalLayer* showDisplayNameDialog(QWidget* context, SettingsModel& model);
// "Delete Account": Cancel, or Delete, which closes the dialog and runs onDelete.
ui::ModalLayer* showDeleteAccountDialog(QWidget* context, std::function<void()> onDelete);
// "Choose Your Orvie": the packs in a 3-column grid; an owned pack is equipped
// for uid, a pack not owned leads to openStore. Nothing without a uid.
ui::ModalLayer* showMascotChooser(QWidget* context, MascotProvider& mascot, const QString& uid,
                                  const RoomStyleAccent& accent, std::function<void()> openStore);

}  // namespace orv
