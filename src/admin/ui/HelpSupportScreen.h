#pragma once
// The help and support form, pushed as a page, starting on a ticket category
// ("bug" from the settings): the category chips, the message (at most 2000
// characters, with a counter) and "Send", which opens a support ticket.
#include <QString>
#include <QWidget>

#include "admin/ui/AdminWidgets.h"

class QLabel;
class QPlainTextEdit;

namespace orv {
namespace ui {
class FlatButton;
class Spinner;
}  // namespace ui

class HelpSupportScreen : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxMessageLength = 2000;
  HelpSupportScreen(AdminDeps deps, const QString& initialCategory, QWidget* parent = nullptr);
  QString category() const { return category_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void select(const QString& key);
  void sendHelpRequest();
  void setSending(bool on);

  AdminDeps deps_;
  QString category_;
  bool sending_ = false;
  std::vector<ui::FlatButton*> chips_;
  QPlainTextEdit* message_;
  QLabel* counter_;
  ui::FlatButton* send_;
  ui::Spinner* spinner_;
};

QWidget* createHelpSupportScreen(AdminDeps deps, const QString& initialCategory);

}  // namespace orv
