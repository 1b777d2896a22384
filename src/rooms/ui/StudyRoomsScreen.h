#pragma once
// The Rooms page of the home shell: the header with "New Room", the category
// chips, the user's active rooms, the live list of public rooms (filtered by
// category and name, sorted by hours, weekly attendance or age; a card expands
// to "JOIN" and "INSPECT"), "Search rooms...", and the floating "Join with Room
// Code". It also announces a removal from a room. Anonymous accounts see
// "Please login to view rooms". Its state starts afresh each time the page is
// opened.
#include <QPointer>
#include <QWidget>
#include <map>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "platform/cloud/DocumentStore.h"
#include "rooms/RoomDirectory.h"

class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;

namespace orv {

class PublicRoomCard;
class AppContext;
class RoomProvider;

namespace ui {
class FlatButton;
class RoomChip;
class TextBlock;
}  // namespace ui

// A joined room in the "YOUR ACTIVE ROOMS" strip (130 × 130).
class ActiveRoomCard : public QWidget {
  Q_OBJECT
 public:
  ActiveRoomCard(QWidget* parent = nullptr);
  // mascots: up to three image sources; live and total members.
  void setRoom(const QString& code, const QString& name, QStringList mascots, int live, int total);
  const QString& code() const { return code_; }
  QString countText() const;
  QSize sizeHint() const override { return {130, 130}; }

 Q_SIGNALS:
  void opened(const QString& code);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString code_, name_;
  QStringList mascots_;
  int live_ = 0, total_ = 0;
};

class StudyRoomsScreen : public QWidget {
  Q_OBJECT
 public:
  // app: passed on to the screens the tab opens (see RoomScreens.h).
  explicit StudyRoomsScreen(RoomProvider& rooms, QWidget* parent = nullptr, AppContext* app = nullptr);
  ~StudyRoomsScreen() override;

  // The tab's state (also for tests).
  const QString& selectedCategory() const { return category_; }
  void selectCategory(const QString& label);
  const QString& sortMode() const { return sortMode_; }
  void setSortMode(const QString& mode);
  const QString& searchText() const { return search_; }
  QLineEdit* searchField() const { return searchField_; }
  std::optional<QString> expandedRoom() const { return expanded_; }
  void toggleExpanded(const QString& id);
  // The public cards made so far, in list order (they are made as the list scrolls).
  std::vector<PublicRoomCard*> listedCards() const;
  // How many rooms the list holds.
  int listedCount() const { return listedCount_; }
  static constexpr int kRoomsListBatch = 12;
  bool hasDelivered() const { return delivered_; }
  // Delivers a query result as the live query does (tests, benchmarks).
  void deliverPublicRooms(std::vector<cloud::DocumentSnapshot> docs);

  void openCreateWizard();
  void openRoomCodeDialog();
  void joinRoom(const QString& code);
  QCoro::Task<void> inspectRoom(QString code);
  void openRoom(const QString& code);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  void rebuildActiveStrip();
  void rebuildList();
  void showKickedNotice();
  bool isAnonymous() const;
  RoomFilter currentFilter() const;

  RoomProvider& rooms_;
  AppContext* app_;
  QString category_ = QStringLiteral("All");
  QString search_;
  QString sortMode_ = QStringLiteral("most_hours");
  std::optional<QString> expanded_;
  std::vector<cloud::DocumentSnapshot> docs_;
  bool delivered_ = false;
  bool noticeScheduled_ = false;
  bool inspecting_ = false;
  int listedCount_ = 0;
  int shownLimit_ = kRoomsListBatch;

  QWidget* anonymousView_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* page_ = nullptr;
  std::vector<ui::RoomChip*> chips_;
  ui::TextBlock* activeCaption_ = nullptr;
  QScrollArea* activeStrip_ = nullptr;
  QHBoxLayout* activeRow_ = nullptr;
  ui::TextBlock* listTitle_ = nullptr;
  ui::FlatButton* sortButton_ = nullptr;
  QLineEdit* searchField_ = nullptr;
  QVBoxLayout* list_ = nullptr;
  QWidget* spinner_ = nullptr;
  QWidget* emptyState_ = nullptr;
  ui::TextBlock* emptyText_ = nullptr;
  ui::TextBlock* emptyIcon_ = nullptr;
  ui::FlatButton* joinCode_ = nullptr;
  std::map<QString, PublicRoomCard*> cards_;
  std::vector<PublicRoomCard*> order_;
  cloud::ListenerRegistration publicRooms_;
};

// "Enter Room Code": six characters open the join screen.
class RoomCodeDialog : public QWidget {
  Q_OBJECT
 public:
  // context: the page the join screen is pushed from.
  RoomCodeDialog(RoomProvider& rooms, QWidget* context, QWidget* parent = nullptr, AppContext* app = nullptr);
  QLineEdit* field() const { return field_; }
  void submit();

 private:
  void open(const QString& code);
  RoomProvider& rooms_;
  AppContext* app_;
  QPointer<QWidget> context_;
  QLineEdit* field_;
  bool opened_ = false;
};

void showRoomCodeDialog(QWidget* context, RoomProvider& rooms, AppContext* app = nullptr);

}  // namespace orv
