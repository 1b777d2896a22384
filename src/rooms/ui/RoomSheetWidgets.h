#pragma once
// Pieces the rooms' statistics sheets share: their accent colours, the top
// rounded panel, the drag handle, the segmented period selector, the arrow
// buttons and the clock the sheets read "now" from.
#include <QColor>
#include <QStringList>
#include <QWidget>
#include <vector>

class QVBoxLayout;

namespace orv {

class Clock;
class RoomProvider;

namespace ui {
class FlatButton;
class Spinner;
}

inline const QColor kSheetAmber{0xFF, 0xD7, 0x40};      // amber accent
inline const QColor kSheetDeepOrange{0xFF, 0x6E, 0x40};  // deep orange accent
inline const QColor kSheetLightBlue{0x40, 0xC4, 0xFF};   // light blue accent

// The clock of the rooms (the process clock when the provider has none).
const Clock& roomClock(const RoomProvider& rooms);

// Fills the widget with a panel whose top corners are rounded.
void paintRoomSheetPanel(QWidget* widget, const QColor& fill, qreal radius);
// A centred drag handle, 40 × 4, white at 20 %.
QWidget* roomSheetHandle(QWidget* parent);
// A round arrow button (direction −1: back, +1: forward).
ui::FlatButton* roomArrowButton(int direction, QWidget* parent);

// A 1 px line of white at alpha.
QWidget* roomSheetDivider(QWidget* parent, int alpha = 20);

// The lower part of a statistics sheet: a spinner while loading, then the
// scrolling rows (named listName), added to column.
struct RoomSheetList {
  ui::Spinner* spinner = nullptr;
  QWidget* list = nullptr;
  QVBoxLayout* rows = nullptr;
};
RoomSheetList addRoomSheetList(QVBoxLayout* column, QWidget* sheet, const QColor& spinnerColor, const QString& listName,
                               int bottomSpace, int spacing);
// Deletes the rows at once, so new rows are the only ones by their names.
void clearRoomSheetRows(QVBoxLayout* rows);

// "Today | Weekly | Monthly": the selected option amber and bold on an amber
// tint, the others grey. Every press emits chosen, the selected one's too.
class RoomSegmented : public QWidget {
  Q_OBJECT
 public:
  // Each option's button is named namePrefix + its text.
  RoomSegmented(const QStringList& options, const QString& namePrefix, QWidget* parent = nullptr);
  void setSelected(int index);
  int selected() const { return selected_; }

 Q_SIGNALS:
  void chosen(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<ui::FlatButton*> buttons_;
  int selected_ = 0;
};

}  // namespace orv
