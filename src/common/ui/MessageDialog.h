#pragma once
// The error message dialog: an icon, the title, the message and an "OK"
// button that closes it, on a frosted panel at most 400 px wide.
//
//   showMessageDialog(this, QStringLiteral("Sign in failed"), error.text());
#include <QString>

#include "common/ui/BlurPanel.h"

namespace orv::ui {

class FlatButton;
class ModalLayer;
class TextBlock;

class MessageDialog : public BlurPanel {
  Q_OBJECT
 public:
  static constexpr int kMaxPanelWidth = 400;
  MessageDialog(const QString& title, const QString& message, QWidget* parent = nullptr);

  QString title() const;
  QString message() const;
  FlatButton* okButton() const { return ok_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 private:
  TextBlock* title_;
  TextBlock* message_;
  FlatButton* ok_;
};

// Shows the dialog over the window of context (nothing when context is no
// longer shown); "OK", Esc or a tap on the barrier close it.
ModalLayer* showMessageDialog(QWidget* context, const QString& title, const QString& message);

}  // namespace orv::ui
