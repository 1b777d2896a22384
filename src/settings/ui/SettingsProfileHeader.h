#pragma once
// The profile header card of the settings drawer: the turning avatar ring with
// the equipped mascot, the name with its edit button, the e-mail line (a long
// press runs the admin bootstrap), the three navigation rows of a signed-in
// user, and the coins, the streak and the store button.
#include <QColor>
#include <QWidget>
#include <functional>

namespace orv::ui {
class NetworkOrAssetImage;
class TextBlock;
}  // namespace orv::ui

namespace orv {

class ClockTimer;
class SettingsIconButton;
class SettingsStatTile;

// The 66 × 66 avatar (drawn in an 80 × 80 box that leaves room for the glow).
class SettingsAvatar : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsAvatar(QWidget* parent = nullptr);
  void setImage(const QString& source);
  QString imageSource() const;
  void setColors(const QColor& accent, const QColor& secondary);
  void setTurn(double t);  // 0..1 of a full turn
  std::function<void()> onTap;
  void tap();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  ui::NetworkOrAssetImage* image_;
  QColor accent_;
  QColor secondary_;
  double turn_ = 0;
};

// The e-mail line: at most two lines with an ellipsis; a long press (500 ms)
// runs onLongPress, a tap does nothing.
class EmailLine : public QWidget {
  Q_OBJECT
 public:
  explicit EmailLine(QWidget* parent = nullptr);
  ~EmailLine() override;
  void setText(const QString& text);
  QString text() const { return text_; }
  void setColor(const QColor& color);
  std::function<void()> onLongPress;
  void longPress();

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QStringList lines(int width) const;
  QString text_;
  QColor color_;
  std::unique_ptr<ClockTimer> pressTimer_;
};

// A rounded navigation bar: icon, label, optional red count badge, chevron.
class SettingsNavRow : public QWidget {
  Q_OBJECT
 public:
  SettingsNavRow(int glyph, const QString& label, std::function<void()> onTap, QWidget* parent = nullptr);
  void setBadgeCount(int count);
  int badgeCount() const { return badge_; }
  void tap();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int glyph_;
  QString label_;
  std::function<void()> onTap_;
  int badge_ = 0;
};

class SettingsProfileHeader : public QWidget {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void()> avatar, editName, emailLongPress, viewProfile, studyBuddy, store;
  };
  explicit SettingsProfileHeader(Actions actions, QWidget* parent = nullptr);

  struct State {
    bool signedIn = false;
    QString name;
    QString email;
    QString mascotImage;
    QString coins;
    QString streak;
    int pendingBuddyRequests = 0;
    QColor accent, secondary, text;
  };
  void setState(const State& state);
  void setTurn(double t) { avatar_->setTurn(t); }

  SettingsAvatar* avatar() const { return avatar_; }
  QString nameText() const;
  EmailLine* emailLine() const { return email_; }
  SettingsIconButton* editButton() const { return edit_; }
  SettingsNavRow* viewProfileRow() const { return viewProfile_; }
  SettingsNavRow* studyBuddyRow() const { return studyBuddy_; }
  SettingsNavRow* storeRow() const { return storeRow_; }
  SettingsStatTile* coinsTile() const { return coins_; }
  SettingsStatTile* streakTile() const { return streak_; }
  QWidget* storeButton() const { return storeButton_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  SettingsAvatar* avatar_;
  ui::TextBlock* name_;
  SettingsIconButton* edit_;
  EmailLine* email_;
  QWidget* navRows_;
  SettingsNavRow* viewProfile_;
  SettingsNavRow* studyBuddy_;
  SettingsNavRow* storeRow_;
  SettingsStatTile* coins_;
  SettingsStatTile* streak_;
  QWidget* storeButton_;
  QColor secondary_;
};

}  // namespace orv
