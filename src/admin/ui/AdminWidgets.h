#pragma once
// What the admin and support screens share: what they are given (store,
// account service, functions), the page header, fields and buttons, the live
// list with its pending, error and empty states, a small dialog panel, and
// running an action that ends in a floating message.
#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

#include "admin/AdminDeps.h"

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace orv {
namespace auth {
class AuthService;
}
namespace cloud {
class DocumentStore;
}
namespace functions {
class Functions;
}
namespace ui {
class FlatButton;
class Spinner;
}  // namespace ui
class AdminLiveList;

namespace adminui {

inline const QColor kAdminRed{0xFF, 0x5C, 0x7A};
inline const QColor kPageBackground{0x0A, 0x0A, 0x14};
inline const QColor kCard{0x16, 0x16, 0x22};

// Plain text (other users' words are never rich text).
QLabel* label(const QString& text, int sizePx, int weight, const QColor& color, QWidget* parent);
// Back button and title, 56 px high.
QWidget* pageHeader(QWidget* page, const QString& title);
QLineEdit* field(const QString& placeholder, const QString& objectName, QWidget* parent);
ui::FlatButton* button(const QString& text, const QColor& fill, const QString& objectName, QWidget* parent);
// A rounded card frame.
QWidget* card(QWidget* parent);

// Awaits task; then, while context is shown, the floating message success (or
// the failure in failureText's form) for 4 seconds; then done() while the
// context is shown.
void runWithMessage(QWidget* context, QCoro::Task<void> task, QString success,
                    std::function<void()> done = {},
                    std::function<QString(const std::exception&)> failureText = {});

// Shows a live list: a spinner until its first result, the error's text
// centred when it fails, the empty text (with an icon) when it has no rows,
// otherwise the rows that makeRows builds, in a scroll area.
class LiveListView : public QWidget {
  Q_OBJECT
 public:
  using RowsBuilder = std::function<std::vector<QWidget*>(const AdminLiveList&)>;
  LiveListView(AdminLiveList* list, QString emptyText, RowsBuilder makeRows, QWidget* parent = nullptr);
  // Rebuilds the rows from the list's current documents.
  void rebuild();
  int rowCount() const { return rowCount_; }

 private:
  AdminLiveList* list_;
  QString emptyText_;
  RowsBuilder makeRows_;
  QWidget* pending_;
  QLabel* message_;
  QWidget* empty_;
  QWidget* scroll_;
  QVBoxLayout* rows_;
  int rowCount_ = 0;
};

// A dialog panel: title, content and a row of actions at the end.
class AdminDialog : public QWidget {
  Q_OBJECT
 public:
  explicit AdminDialog(const QString& title, QWidget* parent = nullptr);
  QString title() const { return title_; }
  QVBoxLayout* body() const { return body_; }
  ui::FlatButton* addAction(const QString& text, const QColor& fill, const QColor& textColor,
                            std::function<void()> onPressed);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString title_;
  QVBoxLayout* body_;
  class QHBoxLayout* actions_;
};

}  // namespace adminui
}  // namespace orv
