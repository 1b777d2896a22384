#pragma once
// One room of the rooms tab's public list: collapsed to its badge, name,
// category pill, figures and one line of description, or expanded to the full
// description, detail chips, the last seven days of attendance and the buttons
// "JOIN" and (for rooms without a passcode) "INSPECT". The card is painted; only
// the two buttons of an expanded card are widgets. Room texts are plain text.
#include <QWidget>

#include "platform/cloud/DocumentStore.h"
#include "rooms/RoomDirectory.h"

class QVariantAnimation;

namespace orv {

class Clock;

namespace ui {
class FlatButton;
}

class PublicRoomCard : public QWidget {
  Q_OBJECT
 public:
  PublicRoomCard(const Clock& clock, QWidget* parent = nullptr);
  void setRoom(const cloud::DocumentSnapshot& doc);
  void setExpanded(bool expanded);
  void setAccent(const QColor& accent);
  bool isExpanded() const { return expanded_; }
  const QString& roomId() const { return id_; }
  const PublicRoomFields& fields() const { return fields_; }
  // The collapsed card's figures line (for tests and the screenshot check).
  QStringList figureTexts() const;
  // The buttons of an expanded card (null before the first expansion).
  ui::FlatButton* joinButton() const { return join_; }
  ui::FlatButton* inspectButton() const { return inspect_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 Q_SIGNALS:
  void toggled(const QString& id);
  void joinPressed(const QString& id);
  void inspectPressed(const QString& id);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int collapsedHeight(int width) const;
  int expandedExtra(int width) const;
  void placeButtons();
  void makeButtons();
  const Clock& clock_;
  QString id_;
  cloud::Map data_;
  PublicRoomFields fields_;
  int weekly_ = 0;
  bool expanded_ = false;
  QColor accent_;
  ui::FlatButton* join_;
  ui::FlatButton* inspect_;
};

}  // namespace orv
