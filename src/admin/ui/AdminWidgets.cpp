/*
 * Supplies the shared look and behaviour of the admin and support pages: styled labels, fields,
 * buttons and cards, a runner for background tasks, a live list and a dialog. LiveListView listens
 * to an AdminLiveList and redraws from its current state on each change, leaving the rows
 * themselves to a builder given by the page. runWithMessage awaits a task and reports its outcome
 * on the page if that still exists. AdminDialog offers an empty body and a row of actions for its
 * user to fill.
 */
#include "admin/ui/AdminWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "admin/AdminRecords.h"
#include "common/Diagnostics.h"
#include "common/ui/Fonts.h"
#include "common/ui/Icons.h"
#include "common/ui/Overlay.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/Widgets.h"
#include "platform/auth/AuthService.h"
#include "platform/cloud/DocumentStore.h"
#include "platform/functions/Functions.h"

namespace orv {

namespace adminui {

QLabel* label(const QString& text, int sizePx, int weight, const QColor& color, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  // Names and messages typed by users pass through such labels; plain text shows a "<b>" in them
  // literally instead of as markup.
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  l->setFont(ui::uiFont(sizePx, weight));
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, color);
  l->setPalette(p);
  return l;
}

QWidget* pageHeader(QWidget* page, const QString& title) {
  auto* bar = new QWidget(page);
  bar->setFixedHeight(56);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(8, 0, 16, 0);
  auto* back = ui::pageBackButton(page, bar);
  auto* heading = label(title, 18, 700, Qt::white, bar);
  heading->setObjectName(QStringLiteral("pageTitle"));
  // The bar has a fixed height of 56, so a title wrapped onto more lines would be cut off.
  heading->setWordWrap(false);
  row->addWidget(back);
  row->addSpacing(8);
  row->addWidget(heading, 1);
  return bar;
}

QLineEdit* field(const QString& placeholder, const QString& objectName, QWidget* parent) {
  auto* f = new QLineEdit(parent);
  f->setObjectName(objectName);
  f->setPlaceholderText(placeholder);
  f->setFont(ui::uiFont(14));
  f->setStyleSheet(QStringLiteral(
      "QLineEdit { color: white; background: rgba(255,255,255,13); border: 1px solid rgba(255,255,255,26);"
      " border-radius: 10px; padding: 10px 12px; }"
      " QLineEdit:focus { border: 1px solid rgba(255,255,255,90); }"));
  return f;
}

ui::FlatButton* button(const QString& text, const QColor& fill, const QString& objectName, QWidget* parent) {
  auto* b = new ui::FlatButton(text, parent);
  b->setObjectName(objectName);
  b->setFill(fill);
  b->setTextColor(Qt::white);
  b->setTextFont(ui::uiFont(14, 600));
  b->setCornerRadius(10);
  b->setPadding(10, 16);
  return b;
}

namespace {
class AdminCardFrame : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 15), 1));
    p.setBrush(kCard);
    // A pen of width 1 is centred on its path, so the half pixel inset keeps the whole border
    // inside the widget: at width 100 the path runs from 0.5 to 99.5 and the stroke from 0 to 100.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  }
};
}  // namespace

QWidget* card(QWidget* parent) { return new AdminCardFrame(parent); }

// Starts the task's follow-up and returns at once. The lambda captures nothing and takes all it
// needs as parameters, because parameters are moved into the coroutine's frame, while captures
// would vanish with the temporary lambda at the first suspension.
void runWithMessage(QWidget* context, QCoro::Task<void> task, QString success, std::function<void()> done,
                    std::function<QString(const std::exception&)> failureText) {
  (void)[](ui::ScreenGuard guard, QCoro::Task<void> t, QString ok, std::function<void()> after,
           std::function<QString(const std::exception&)> form) -> QCoro::Task<void> {
    QString message = ok;
    try {
      co_await t;
    } catch (const std::exception& e) {
      message = form ? form(e) : errorText(e);
    }
    // The page may have been closed during the await; then neither the message nor the callback
    // runs, since both may reach into it.
    if (!guard) co_return;
    if (!message.isEmpty()) ui::showSnack(guard.get(), message);
    // Runs after a failure as well as a success, so the callback can restore a button but must not
    // take the task as done. An empty success text merely suppresses the message.
    if (after) after();
  }(ui::ScreenGuard(context), std::move(task), std::move(success), std::move(done), std::move(failureText));
}

// Builds the spinner, the error text, the empty notice and the scrolled rows once, stacked in one
// column. From then on rebuild() only switches their visibility and replaces the rows.
LiveListView::LiveListView(AdminLiveList* list, QString emptyText, RowsBuilder makeRows, QWidget* parent)
    : QWidget(parent), list_(list), emptyText_(std::move(emptyText)), makeRows_(std::move(makeRows)) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  pending_ = new QWidget(this);
  pending_->setObjectName(QStringLiteral("listPending"));
  (new QVBoxLayout(pending_))->addWidget(new ui::Spinner(pending_), 0, Qt::AlignCenter);
  col->addWidget(pending_, 1);

  message_ = label(QString(), 14, 400, QColor(255, 255, 255, 179), this);
  message_->setObjectName(QStringLiteral("listError"));
  message_->setAlignment(Qt::AlignCenter);
  col->addWidget(message_, 1);

  empty_ = new QWidget(this);
  empty_->setObjectName(QStringLiteral("listEmpty"));
  auto* emptyCol = new QVBoxLayout(empty_);
  emptyCol->addStretch();
  auto* icon = new QLabel(empty_);
  icon->setPixmap(ui::makeIcon(ui::Icon::Check, QColor(255, 255, 255, 61), 48).pixmap(48, 48));
  emptyCol->addWidget(icon, 0, Qt::AlignHCenter);
  emptyCol->addSpacing(12);
  auto* emptyLabel = label(emptyText_, 14, 400, QColor(255, 255, 255, 97), empty_);
  emptyLabel->setObjectName(QStringLiteral("listEmptyText"));
  emptyLabel->setAlignment(Qt::AlignCenter);
  emptyCol->addWidget(emptyLabel);
  emptyCol->addStretch();
  col->addWidget(empty_, 1);

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("listScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, #listRows { background: transparent; }"));
  auto* rowsHost = new QWidget;
  rowsHost->setObjectName(QStringLiteral("listRows"));
  rows_ = new QVBoxLayout(rowsHost);
  rows_->setContentsMargins(12, 12, 12, 12);
  rows_->setSpacing(10);
  // The rows' host is made without a parent because the scroll area takes ownership of it here.
  scroll->setWidget(rowsHost);
  scroll_ = scroll;
  col->addWidget(scroll_, 1);

  connect(list_, &AdminLiveList::changed, this, &LiveListView::rebuild);
  // Shows what the list already holds; a list made without a store has its error set by now and
  // will not signal.
  rebuild();
}

// Throws all rows away and builds them anew, so anything a row holds itself, such as typed text,
// is lost on each change. Exactly one of the four areas is visible afterwards.
void LiveListView::rebuild() {
  while (auto* item = rows_->takeAt(0)) {
    if (auto* w = item->widget()) {
      // The old row lives on until the event loop deletes it. Without its name, a lookup by object
      // name cannot find it instead of its successor, and hiding it keeps it from being painted
      // over the new rows.
      w->setObjectName(QString());
      w->hide();
      // Deferred because a row's own handler may be what led to this rebuild, and deleting it at
      // once would pull the widget from under that handler.
      w->deleteLater();
    }
    // takeAt hands the item over, and deleting it leaves the widget alone. The trailing stretch is
    // an item without a widget and is freed here too.
    delete item;
  }
  std::vector<QWidget*> rows;
  // The builder runs only on a real result, so it need not handle the pending or the error state.
  if (!list_->pending() && list_->error().isEmpty()) rows = makeRows_(*list_);
  rowCount_ = int(rows.size());
  pending_->setVisible(list_->pending());
  message_->setText(list_->error());
  message_->setVisible(!list_->pending() && !list_->error().isEmpty());
  empty_->setVisible(!list_->pending() && list_->error().isEmpty() && rows.empty());
  scroll_->setVisible(!rows.empty());
  for (QWidget* row : rows) rows_->addWidget(row);
  // Takes up the spare height, so a few rows stay at the top instead of spreading out.
  rows_->addStretch();
}

AdminDialog::AdminDialog(const QString& title, QWidget* parent) : QWidget(parent), title_(title) {
  setMaximumWidth(420);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(24, 22, 24, 16);
  col->setSpacing(14);
  auto* heading = label(title, 18, 700, Qt::white, this);
  heading->setObjectName(QStringLiteral("dialogTitle"));
  col->addWidget(heading);
  body_ = new QVBoxLayout;
  body_->setSpacing(12);
  col->addLayout(body_);
  actions_ = new QHBoxLayout;
  // The stretch comes before any button and so pushes the actions to the right, in the order in
  // which they are added.
  actions_->addStretch();
  actions_->setSpacing(8);
  col->addLayout(actions_);
}

ui::FlatButton* AdminDialog::addAction(const QString& text, const QColor& fill, const QColor& textColor,
                                       std::function<void()> onPressed) {
  // The object name derives from the caption: "Cancel" becomes "cancelButton". Changing a caption
  // therefore changes the name by which the button is found.
  auto* b = button(text, fill, text.toLower() + QStringLiteral("Button"), this);
  b->setTextColor(textColor);
  // A press runs the given callback and nothing else, so closing the dialog is up to that
  // callback.
  connect(b, &ui::FlatButton::clicked, this, std::move(onPressed));
  actions_->addWidget(b);
  return b;
}

void AdminDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(255, 255, 255, 20), 1));
  p.setBrush(QColor(0x16, 0x16, 0x22));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

}  // namespace adminui
}  // namespace orv
