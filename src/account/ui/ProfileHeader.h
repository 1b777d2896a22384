#pragma once
// The profile's header and cards: the avatar with its turning ring, the name,
// tier and streak chips, the study-buddy button, the bio card, the "Studying
// now" card and the room buttons.
#include <QWidget>
#include <functional>

#include "account/ProfileFigures.h"
#include "account/UserProfile.h"
#include "account/ui/ProfileBlocks.h"

class QLabel;

namespace orv::ui {
class NetworkOrAssetImage;
class TextBlock;
}  // namespace orv::ui

namespace orv::profileui {

// A small painted pencil (the edit controls).
class EditButton : public Tappable {
  Q_OBJECT
 public:
  EditButton(int glyphPx, const QColor& color, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int glyph_;
  QColor color_;
};
void paintPencil(QPainter& p, const QRectF& box, const QColor& color);

// The 110 × 110 avatar: the ring (turned by setSpin, 0..1 per 4 s) under a
// dark disc with the mascot image; on the own profile an edit badge.
class ProfileAvatar : public Tappable {
  Q_OBJECT
 public:
  ProfileAvatar(const QString& image, const AvatarRingStyle& ring, bool editBadge, const ProfileColors& colors,
                QWidget* parent = nullptr);
  void setSpin(double value);
  QString imageSource() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRectF avatarRect() const;
  AvatarRingStyle ring_;
  bool badge_;
  ProfileColors colors_;
  double spin_ = 0;
  ui::NetworkOrAssetImage* image_;
};

// A header chip: its text, the label as its tooltip.
class ProfileStatChip : public Pill {
  Q_OBJECT
 public:
  ProfileStatChip(const QString& text, const QString& tooltip, const QColor& color, bool tappable,
                  QWidget* parent = nullptr);
  bool isTappable() const { return tappable_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool tappable_;
  QColor color_;
};

// The tier pill: the tier's picture (a fallback mark when it cannot be drawn) and its title.
class ProfileTierChip : public QWidget {
  Q_OBJECT
 public:
  ProfileTierChip(qint64 score, const QColor& accent, QWidget* parent = nullptr);
  QString title() const { return title_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString title_;
  QImage image_;
  QColor accent_;
};

// What the viewer's buddy state says about the shown user.
struct BuddyView {
  QString partnerId;        // the viewer's buddy ("" without one)
  bool pendingToProfile = false;  // a pending request of the viewer to the shown user
};
// "Study Buddy", "Requested" or the "Add Study Buddy" button (dimmed while the viewer has a buddy).
class ProfileStudyBuddyButton : public Tappable {
  Q_OBJECT
 public:
  enum class Kind { Buddy, Requested, Add, AddDimmed };
  static Kind kindFor(const BuddyView& viewer, const QString& profileUid);
  ProfileStudyBuddyButton(Kind kind, const QColor& accent, QWidget* parent = nullptr);
  Kind kind() const { return kind_; }
  QString text() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Kind kind_;
  QColor accent_;
};

// The bio card: the bio (plain text) or the empty-state hint; the own profile's edit button.
class ProfileBioCard : public Card {
  Q_OBJECT
 public:
  ProfileBioCard(const QString& bio, bool ownProfile, const QColor& accent, QWidget* parent = nullptr);
  QString shownText() const;
  EditButton* editButton() const { return edit_; }

 Q_SIGNALS:
  void editRequested();

 private:
  ui::TextBlock* text_;
  EditButton* edit_ = nullptr;
};

// The pulsing green dot (pulse value t in 0..1).
class LiveDot : public QWidget {
  Q_OBJECT
 public:
  explicit LiveDot(QWidget* parent = nullptr);
  void setPulse(double t);
  double pulse() const { return t_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double t_ = 0;
  double painted_ = -1;
};

class StudyingNowCard : public Card {
  Q_OBJECT
 public:
  StudyingNowCard(qint64 secondsElapsed, const QColor& accent, QWidget* parent = nullptr);
  LiveDot* dot() const { return dot_; }

 private:
  LiveDot* dot_;
};

// Filled (the accent pair's gradient) or outlined; tap runs the action.
class ProfileGradientButton : public Tappable {
  Q_OBJECT
 public:
  ProfileGradientButton(const QString& label, bool filled, const ProfileColors& colors, QWidget* parent = nullptr);
  QString label() const { return label_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString label_;
  bool filled_;
  ProfileColors colors_;
};

}  // namespace orv::profileui
