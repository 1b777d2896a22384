#pragma once
// The buddy chat sheet: the conversation of the pair's last 50 messages with
// the daily limit, and the settings view (chat switch, mute, daily limit).
#include <qcoro/qcorotask.h>

#include <QColor>
#include <QPointer>
#include <QWidget>

#include "buddy/ui/BuddyUi.h"
#include "platform/cloud/DocumentStore.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "common/ui/Widgets.h"

namespace orv {

class PartnerProvider;

// How many of the loaded messages are mine with a server time since midnight
// (nudges and shared decks count; a message still waiting for its time does not).
int buddyMessagesSentToday(const std::vector<cloud::DocumentSnapshot>& messages, const QString& uid,
                           qint64 midnightMs);

class BuddyChatScreen : public QWidget {
  Q_OBJECT
 public:
  // recall: where a deck shared in the chat is imported (none: no import).
  BuddyChatScreen(PartnerProvider& partner, const QColor& accent, QWidget* parent = nullptr,
                  buddyui::RecallSource recall = {});
  bool showingSettings() const { return showSettings_; }
  QLineEdit* input() const { return input_; }
  QLabel* caption() const { return caption_; }
  void send();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();
  void listen();
  void showMessages();
  QWidget* settingsPanel(QWidget* parent);
  QWidget* messageWidget(const cloud::DocumentSnapshot& message, QWidget* parent);
  QCoro::Task<void> sendText(QString text);
  QColor accent_;
  bool showSettings_ = false;
  bool sending_ = false;
  QVBoxLayout* column_;
  QPointer<QVBoxLayout> list_;
  QPointer<QScrollArea> scroll_;
  QPointer<QLineEdit> input_;
  QPointer<QLabel> caption_;
  QPointer<ui::FlatButton> sendButton_;
  cloud::ListenerRegistration messages_;
  QString listenedPair_;
  std::optional<std::vector<cloud::DocumentSnapshot>> loaded_;
  QString error_;
  QString draft_;
  PartnerProvider& partner_;
  buddyui::RecallSource recall_;
};

}  // namespace orv
