#pragma once
// The dialogs and the sheet the profile opens: edit the bio, change the
// username, report a user, choose the profile mascot, and the enlarged mascot.
// Each closes its layer with at most one result (a QString, or nothing).
#include <QWidget>
#include <vector>

#include "account/UserProfile.h"
#include "account/ui/ProfileBlocks.h"
#include "progression/MascotPack.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QHBoxLayout;

namespace orv::ui {
class FlatButton;
class ModalLayer;
}  // namespace orv::ui

namespace orv::profileui {

// A rounded dialog panel (radius 20): the title, a body and text buttons.
class ProfileDialog : public QWidget {
  Q_OBJECT
 public:
  ProfileDialog(const QString& title, QWidget* parent = nullptr);
  QString title() const { return title_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  QWidget* body() const { return body_; }
  // Adds a text button; cancel buttons close without a result.
  ui::FlatButton* addButton(const QString& text, const QString& objectName);

 private:
  QString title_;
  QWidget* body_;
  QHBoxLayout* buttons_;
};

// A multi-line field with a character limit and a counter ("12/160").
class LimitedTextField : public QWidget {
  Q_OBJECT
 public:
  LimitedTextField(const QString& text, const QString& hint, int maxChars, int lines, bool counter,
                   QWidget* parent = nullptr);
  QString text() const;
  void setText(const QString& text);
  QPlainTextEdit* editor() const { return edit_; }

 private:
  QPlainTextEdit* edit_;
  QLabel* counter_ = nullptr;
  int max_;
};

class EditBioDialog : public ProfileDialog {
  Q_OBJECT
 public:
  explicit EditBioDialog(const QString& bio, QWidget* parent = nullptr);
  LimitedTextField* field() const { return field_; }

 private:
  LimitedTextField* field_;
};

class ChangeUsernameDialog : public ProfileDialog {
  Q_OBJECT
 public:
  explicit ChangeUsernameDialog(const QString& username, QWidget* parent = nullptr);
  QLineEdit* field() const { return field_; }

 private:
  QLineEdit* field_;
};

class ReportUserDialog : public ProfileDialog {
  Q_OBJECT
 public:
  explicit ReportUserDialog(const QString& name, QWidget* parent = nullptr);
  LimitedTextField* field() const { return field_; }

 private:
  LimitedTextField* field_;
};

// "Change Profile Orvie": chips of the owned packs (two or more), the pose grid
// of the shown pack; a tile emits poseChosen with the pack and the image.
class ChangeProfileMascotSheet : public QWidget {
  Q_OBJECT
 public:
  ChangeProfileMascotSheet(std::vector<MascotPack> owned, const UserProfile& profile, const ProfileColors& colors,
                           int height, QWidget* parent = nullptr);
  QString shownPackId() const;
  void choosePack(const QString& packId);

 Q_SIGNALS:
  void poseChosen(const orv::MascotPack& pack, const QString& image);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();
  std::vector<MascotPack> owned_;
  UserProfile profile_;
  ProfileColors colors_;
  QString sheetPackId_;
  QWidget* chips_;
  QWidget* grid_;
};

// The mascot at 260 × 260 over a black barrier at 85 %; a tap anywhere closes it.
ui::ModalLayer* showEnlargedMascot(QWidget* context, const QString& image);

}  // namespace orv::profileui
