#pragma once
// The page of one study room: every member live, either seated in the room's
// 900 × 650 scene (a pan-and-zoom view) or as desk cards in a grid; over it the
// top bar (name, live count, the code chip, "Share room", the admin's tools,
// leave) and, for a member, the own timer bar with the five capsules (layout,
// rankings, challenges, attendance, chat), or for a visitor of an inspected
// room the inspect bar. The screen keeps no room data: every 250 ms and on each
// change of RoomProvider it derives members and seats again and hands them to
// the widgets it built once (no widget is rebuilt per refresh). When the room
// is gone it shows "Leaving focus chamber..." and closes; closing the page of
// an inspected room ends the inspection.
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

#include "platform/cloud/DocumentStore.h"
#include "rooms/RoomSeats.h"

class QScrollArea;
class QVariantAnimation;

namespace orv {

class DeskCard;
class AppContext;
class RoomProvider;
class RoomSceneView;
class RoomTimerBar;
class RoomTimerControl;

namespace ui {
class FlatButton;
class WindowSight;
class TextBlock;
}  // namespace ui

// A rounded button that can carry a red dot in its top right corner.
class RoomDotButton;

class StudyRoomScreen : public QWidget {
  Q_OBJECT
 public:
  // timer may be null (no member panel timer bar, as in a host without a timer).
  // app: passed on to the screens the page opens (see RoomScreens.h); its flash cards go to the chat.
  StudyRoomScreen(RoomProvider& rooms, QString code, RoomTimerControl* timer, QWidget* parent = nullptr,
                  AppContext* app = nullptr);
  ~StudyRoomScreen() override;

  const QString& code() const { return code_; }
  // Derives members and seats from the room and updates the widgets (the
  // 250 ms refresh, also run on every change of RoomProvider).
  void refresh();
  bool showScene() const { return showScene_; }
  void setShowScene(bool scene);
  bool isLeaving() const { return leaving_; }
  const std::vector<SeatView>& seats() const { return seats_; }
  const std::vector<int>& seatedIndices() const { return seated_; }
  int liveCount() const { return liveCount_; }
  bool isAdmin() const { return admin_; }
  // How many widgets the refreshes created so far (desk cards included).
  int widgetsCreated() const { return widgetsCreated_; }
  RoomSceneView* sceneView() const { return scene_; }
  // The grid's desk cards, in seat order.
  std::vector<DeskCard*> deskCards() const;
  qint64 chatReadAt() const { return chatReadAt_; }

  // What the buttons do (also for tests).
  void openLeaveDialog();
  void joinFromInspectMode();
  void openChat();
  void openRankings();
  void openChallenges();
  void openAttendance();
  void openJoinRequests();
  void openChangeAtmosphere();
  void openEditRoom();
  void copyCode();
  void shareInvite();
  // A seat's gestures.
  void openSeatProfile(const QString& uid);
  void openSeatActions(const QString& uid);
  void openSeatWarning(const QString& uid);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void buildTopBar();
  void buildMemberPanel(RoomTimerControl* timer);
  void buildInspectBar();
  void layoutChildren();
  void layoutGrid();
  void showLeavingState();
  void endInspection();
  void closeIfGone();
  void fitScene();
  void updateChatDot();
  // The animation and the refresh run only while the page can be seen: shown,
  // its window neither minimised, unexposed nor wholly covered (nothing is
  // painted then). Seen again, the ambient value is where the clock has taken it.
  bool isSeen() const;
  void followSight();
  const SeatView* seatOf(const QString& uid) const;
  // The members in seat order (the sheets' sorted copy).
  std::vector<RoomParticipant> sortedMembers() const;

  QPointer<RoomProvider> rooms_;
  RoomProvider& roomsRef_;
  AppContext* app_;
  QString code_;
  bool showScene_ = true;
  bool leaving_ = false;
  bool admin_ = false;
  bool viewOnly_ = false;
  bool chatEnabled_ = false;
  bool handingOver_ = false;  // the inspected room is being handed to the join screen
  bool closed_ = false;       // the page's route is gone
  bool watchingRoute_ = false;
  QString worldId_;
  bool backdropSet_ = false;  // the scene view holds the backdrop of worldId_
  int liveCount_ = 0;
  int widgetsCreated_ = 0;
  qint64 chatReadAt_ = 0;
  std::optional<qint64> newestMessageAt_;
  std::optional<int> pendingRequests_;
  QSize lastViewportSize_;
  std::vector<SeatView> seats_;
  std::vector<int> seated_;

  QTimer refreshTimer_;
  QVariantAnimation* ambient_ = nullptr;
  QElapsedTimer ambientClock_;  // since the ambient animation first started
  QPointer<ui::WindowSight> sight_;  // the window's, once connected
  QWidget* topBar_ = nullptr;
  ui::TextBlock* title_ = nullptr;
  ui::TextBlock* liveText_ = nullptr;
  ui::FlatButton* codeChip_ = nullptr;
  QWidget* adminTools_ = nullptr;
  RoomDotButton* requests_ = nullptr;
  ui::FlatButton* leave_ = nullptr;
  QWidget* memberPanel_ = nullptr;
  RoomTimerBar* timerBar_ = nullptr;
  RoomDotButton* layoutToggle_ = nullptr;
  RoomDotButton* challenges_ = nullptr;
  RoomDotButton* chat_ = nullptr;
  QWidget* inspectBar_ = nullptr;
  QWidget* leavingView_ = nullptr;
  RoomSceneView* scene_ = nullptr;
  QScrollArea* gridArea_ = nullptr;
  QWidget* grid_ = nullptr;
  std::vector<DeskCard*> cards_;
  cloud::ListenerRegistration requestsListener_;
  cloud::ListenerRegistration newestMessageListener_;
};

// Builds the room screen with the timer of app (none without).
StudyRoomScreen* makeStudyRoomScreen(RoomProvider& rooms, const QString& code, AppContext* app);

// "Leave Chamber?" with its text for the admin or a member; "Leave" starts
// leaveRoom and calls onLeft.
void showLeaveRoomDialog(QWidget* context, RoomProvider& rooms, const QString& code, bool isAdmin,
                         std::function<void()> onLeft);

}  // namespace orv
