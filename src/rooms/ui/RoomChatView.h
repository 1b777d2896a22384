#pragma once
// The room chat sheet: the live list of the room's newest 80 messages (chat
// bubbles, system notices, shared decks with "Import Deck"), the input with
// its limits (2 s between sends, the room's daily limit, 200 characters), the
// disabled, empty and error states, and the admin's "Chat Settings".
//
//   openRoomChat(this, rooms, code);   // the room screen's chat button
//
// The view lives as long as its sheet: its message subscription, its last send
// time and its error text go with it.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "rooms/RoomChat.h"

class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;

namespace orv {

class RoomProvider;
namespace flashcards {
class RecallProvider;
}
namespace ui {
class FlatButton;
class TextBlock;
}  // namespace ui

class RoomChatView : public QWidget {
  Q_OBJECT
 public:
  // recall imports shared decks (none: "Import Deck" reports the deck as not found).
  RoomChatView(RoomProvider& rooms, QString code, bool isAdmin, flashcards::RecallProvider* recall,
               QWidget* parent = nullptr);
  ~RoomChatView() override;

  const std::vector<RoomMessage>& messages() const { return messages_; }
  std::optional<QString> errorText() const { return errorText_; }
  bool isSending() const { return sending_; }
  int ownMessagesToday() const;
  bool isLimitReached() const;
  bool canChat() const;

  // The send button.
  QCoro::Task<void> handleChatSend();
  // "Import Deck".
  QCoro::Task<void> importSharedDeckFromChat(QString deckId);
  // The sheet's height as a fraction of the window's, kept within 35 % .. 100 %.
  void setSheetFraction(double fraction);
  double sheetFraction() const { return fraction_; }

 Q_SIGNALS:
  // A query result was shown.
  void messagesShown();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  const JoinedRoom* room() const;
  void listenRoomChat();
  void refresh();
  void showMessages();
  void setError(std::optional<QString> text);
  void scrollToNewest();
  void expandSheet();
  QWidget* buildRoomMessageItem(const RoomMessage& message, QWidget* parent);

  RoomProvider& rooms_;
  QString code_;
  bool isAdmin_;
  QPointer<flashcards::RecallProvider> recall_;
  std::vector<RoomMessage> messages_;
  qint64 lastSendMs_ = 0;
  bool sending_ = false;
  std::optional<QString> errorText_;
  double fraction_ = 0.62;
  cloud::ListenerRegistration subscription_;

  ui::TextBlock* badge_;
  ui::TextBlock* leftToday_;
  ui::FlatButton* settingsButton_ = nullptr;
  QScrollArea* scroll_;
  QVBoxLayout* list_;
  QWidget* emptyState_;
  ui::TextBlock* emptyText_;
  QWidget* banner_;
  ui::TextBlock* bannerText_;
  QWidget* inputRow_;
  QPlainTextEdit* field_;
  ui::TextBlock* counter_;
  ui::FlatButton* sendButton_;
  QWidget* notice_;
  ui::TextBlock* noticeText_;
  QWidget* handle_;
  QVariantAnimation* sheetAnim_ = nullptr;
  int dragStartY_ = 0;
  double dragStartFraction_ = 0;
};

// Opens the chat of the room as a sheet over the window of from (62 % of its
// height), with the admin's controls when the user administers the room.
// Setting the read marker is the caller's (saveChatReadMarker, before it).
// recall: where a deck shared in the chat is imported (none: the import is refused).
RoomChatView* openRoomChat(QWidget* from, RoomProvider& rooms, const QString& code,
                           flashcards::RecallProvider* recall = nullptr);

}  // namespace orv
