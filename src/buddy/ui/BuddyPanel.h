#pragma once
// The buddy on the timer page: the panel with the buddy's pose, name and
// live time, the sheet of actions it opens (chat, challenge, nudge, trends),
// and the live time chip both show.
#include <QColor>
#include <QWidget>
#include <optional>

#include "buddy/BuddyRecords.h"
#include "buddy/ui/BuddyUi.h"

class QLabel;
class QTimer;
class QVBoxLayout;

namespace orv {

class PartnerProvider;

class BuddyLiveTimeChip : public QWidget {
  Q_OBJECT
 public:
  BuddyLiveTimeChip(PartnerProvider& partner, const PartnerLiveStatus& status, QWidget* parent = nullptr);
  void setStatus(const PartnerLiveStatus& status);  // computes at once
  qint64 displayedSeconds() const { return displayed_; }
  QString text() const;
  bool online() const { return online_; }
  void tick();  // the 1 s ticker's step
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  PartnerLiveStatus status_;
  qint64 displayed_ = 0;
  bool online_ = false;
  QTimer* ticker_;
  PartnerProvider& partner_;
};

// Shows itself while a buddy is paired and "Study Buddy Orvy" is on.
class BuddyPanel : public QWidget {
  Q_OBJECT
 public:
  // recall: passed on to the buddy chat (where shared decks are imported).
  BuddyPanel(PartnerProvider& partner, const QColor& accent, QWidget* parent = nullptr,
             buddyui::RecallSource recall = {});
  bool online() const { return online_; }
  bool unreadDot() const { return unread_; }
  void openActions();
  // Whoever shows the panel, it shows only while a buddy is paired and wanted.
  void setVisible(bool visible) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void rebuild();
  // Placed by hand over the mascot: takes its content's size whenever that
  // changes (a chip made, a longer time), its bottom-right corner kept.
  void fitToContent();
  QColor accent_;
  bool online_ = false;
  bool unread_ = false;
  QVBoxLayout* names_ = nullptr;
  QWidget* avatarSlot_ = nullptr;
  QLabel* name_ = nullptr;
  BuddyLiveTimeChip* chip_ = nullptr;
  QWidget* dot_ = nullptr;
  PartnerProvider& partner_;
  buddyui::RecallSource recall_;
};

class BuddyActionsSheet : public QWidget {
  Q_OBJECT
 public:
  BuddyActionsSheet(PartnerProvider& partner, const QColor& accent, QWidget* parent = nullptr,
                    buddyui::RecallSource recall = {});
 protected:
  void paintEvent(QPaintEvent* event) override;
 private:
  void rebuild();
  void chat();
  void challenge();
  void nudge();
  void trends();
  QColor accent_;
  QVBoxLayout* column_;
  PartnerProvider& partner_;
  buddyui::RecallSource recall_;
};

// What the timer page shows in its mascot area's buddy slot; recall: where
// decks shared in the buddy chat are imported (none: no import).
QWidget* createBuddyPanel(PartnerProvider& partner, const QColor& accent, buddyui::RecallSource recall);

}  // namespace orv
