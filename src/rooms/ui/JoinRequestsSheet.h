#pragma once
// The admin's pending join requests of one room, live, in a bottom sheet: a
// card per request (mascot, nickname, "Q: " / "A: " lines) with "Reject" and
// "Approve". Answers go through RoomProvider::answerJoinRequest.
#include <QSet>
#include <QWidget>
#include <qcoro/qcorotask.h>
#include <vector>

#include "rooms/RoomProvider.h"

class QVBoxLayout;

namespace orv {
namespace ui {
class TextBlock;
}

class JoinRequestsSheet : public QWidget {
  Q_OBJECT
 public:
  JoinRequestsSheet(RoomProvider& rooms, QString code, QWidget* parent = nullptr);
  ~JoinRequestsSheet() override;
  const std::vector<JoinRequest>& requests() const { return requests_; }
  QCoro::Task<void> answerJoinRequest(JoinRequest request, QString answer);

 Q_SIGNALS:
  void requestsShown();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void showRequests();
  void showState(const QString& text, const QColor& color);
  RoomProvider& rooms_;
  QString code_;
  std::vector<JoinRequest> requests_;
  QSet<QString> answering_;
  QVBoxLayout* list_;
  ui::TextBlock* message_;
  cloud::ListenerRegistration listener_;
};

// Opens the sheet over the window of context.
void showJoinRequestsSheet(QWidget* context, RoomProvider& rooms, const QString& code);

}  // namespace orv
