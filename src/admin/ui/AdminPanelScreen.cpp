#include "admin/ui/AdminPanelScreen.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "admin/AdminRecords.h"
#include "admin/ui/BanUserDialog.h"
#include "admin/ui/SupportTicketThreadScreen.h"
#include "common/Diagnostics.h"
#include "common/ui/Fonts.h"
#include "common/ui/Icons.h"
#include "common/ui/Navigator.h"
#include "common/ui/Overlay.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/TabBar.h"
#include "common/ui/Widgets.h"
#include "platform/auth/AuthService.h"
#include "platform/backend/AccessRules.h"

namespace orv {

using adminui::kAdminRed;

namespace {

const QColor kAdminMuted(255, 255, 255, 140);
const QColor kAdminSoftButton(255, 255, 255, 26);

QVBoxLayout* adminCardColumn(QWidget* card) {
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(14, 12, 14, 12);
  col->setSpacing(6);
  return col;
}

// A small rounded badge of white text on a colour.
QLabel* adminBadge(const QString& text, const QColor& fill, QWidget* parent) {
  auto* b = adminui::label(text, 11, 700, Qt::white, parent);
  b->setWordWrap(false);
  b->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 8px; padding: 2px 8px; }")
                       .arg(fill.name(QColor::HexArgb)));
  return b;
}

// A line with ids in a fixed-width face: the text face would join "4x1" into
// "4×1", and an admin copies these ids into the tools.
QLabel* adminIdLine(const QString& text, QWidget* parent) {
  auto* l = adminui::label(text, 12, 400, kAdminMuted, parent);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPixelSize(12);
  l->setFont(mono);
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return l;
}

// The scope choice, dark like the text fields, with its own chevron (the
// platform's arrow does not go with a styled box).
class AdminScopeBox : public QComboBox {
 public:
  explicit AdminScopeBox(QWidget* parent) : QComboBox(parent) {
    setStyleSheet(QStringLiteral(
        "QComboBox { color: white; background: rgba(255,255,255,13); border: 1px solid rgba(255,255,255,26);"
        " border-radius: 10px; padding: 8px 12px; }"
        " QComboBox:focus { border: 1px solid rgba(255,255,255,90); }"
        " QComboBox::drop-down { border: none; width: 32px; }"
        " QComboBox::down-arrow { image: none; }"
        " QComboBox QAbstractItemView { color: white; background: #161622; selection-background-color: #FF5C7A; }"));
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QComboBox::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kAdminMuted, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF c(width() - 18.0, height() / 2.0);
    p.drawPolyline(QPolygonF{c + QPointF(-5, -2.5), c + QPointF(0, 2.5), c + QPointF(5, -2.5)});
  }
};

// ------------------------------------------------------------------ Reports

class AdminReportsTab : public QWidget {
 public:
  AdminReportsTab(AdminDeps deps, QWidget* parent) : QWidget(parent), deps_(deps) {
    setObjectName(QStringLiteral("adminReportsTab"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    list_ = new AdminLiveList(deps_.store, roomReportsQuery(), this);
    col->addWidget(new adminui::LiveListView(list_, QStringLiteral("No open reports."),
                                             [this](const AdminLiveList& l) { return cards(l); }, this));
  }

 private:
  std::vector<QWidget*> cards(const AdminLiveList& list) {
    std::vector<QWidget*> out;
    for (const RoomReport& r : openReports(list.docs())) out.push_back(card(r));
    return out;
  }

  QWidget* card(const RoomReport& r) {
    QWidget* card = adminui::card(nullptr);
    card->setObjectName(QStringLiteral("reportCard"));
    card->setProperty("reportId", r.id);
    auto* col = adminCardColumn(card);
    auto* top = new QHBoxLayout;
    auto* name = adminui::label(r.displayName(), 15, 700, Qt::white, card);
    name->setObjectName(QStringLiteral("reportName"));
    top->addWidget(name, 1);
    if (r.openReportsOfTarget > 1) {
      auto* badge = adminBadge(QString::number(r.openReportsOfTarget) + QStringLiteral(" reports"), kAdminRed, card);
      badge->setObjectName(QStringLiteral("reportCountBadge"));
      top->addWidget(badge, 0, Qt::AlignTop);
    }
    col->addLayout(top);
    auto* reason = adminui::label(r.displayReason(), 14, 400, QColor(255, 255, 255, 217), card);
    reason->setObjectName(QStringLiteral("reportReason"));
    col->addWidget(reason);
    col->addWidget(adminIdLine(QStringLiteral("uid: ") + r.targetUid, card));
    col->addWidget(adminIdLine(QStringLiteral("by ") + r.reporterUid + QStringLiteral(" · ") +
                                   formatReportTimestamp(r.timestamp),
                               card));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* dismiss = adminui::button(QStringLiteral("Dismiss"), kAdminSoftButton, QStringLiteral("dismissButton"), card);
    auto* ban = adminui::button(QStringLiteral("Ban user"), kAdminRed, QStringLiteral("banUserButton"), card);
    buttons->addWidget(dismiss);
    buttons->addWidget(ban);
    col->addLayout(buttons);
    connect(dismiss, &ui::FlatButton::clicked, this, [this, id = r.id] { dismissReport(id); });
    connect(ban, &ui::FlatButton::clicked, this, [this, r] { banFromReport(r); });
    return card;
  }

  void dismissReport(const QString& reportId) {
    adminui::runWithMessage(this, [](AdminService a, QString id) -> QCoro::Task<void> {
      co_await a.adminResolveReportCall(id);
    }(deps_.admin(), reportId), QStringLiteral("Report dismissed."));
  }

  void banFromReport(const RoomReport& r) {
    openBanUserDialog(this, r.displayName(), [this, uid = r.targetUid](const BanDecision& d) {
      if (!ui::isMounted(this)) return;
      adminui::runWithMessage(this, [](AdminService a, QString u, BanDecision d) -> QCoro::Task<void> {
        co_await a.adminBanUserCall(u, d.reason, d.durationDays);
      }(deps_.admin(), uid, d), d.durationDays ? QStringLiteral("User temporarily banned.") : QStringLiteral("User banned."));
    });
  }

  AdminDeps deps_;
  AdminLiveList* list_;
};

// ------------------------------------------------------------------ Support

class AdminSupportTab : public QWidget {
 public:
  AdminSupportTab(AdminDeps deps, QWidget* parent) : QWidget(parent), deps_(deps) {
    setObjectName(QStringLiteral("adminSupportTab"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    list_ = new AdminLiveList(deps_.store, openTicketsQuery(), this);
    col->addWidget(new adminui::LiveListView(list_, QStringLiteral("No open tickets."),
                                             [this](const AdminLiveList& l) { return cards(l); }, this));
  }

 private:
  std::vector<QWidget*> cards(const AdminLiveList& list) {
    std::vector<QWidget*> out;
    for (const auto& doc : list.docs()) out.push_back(card(SupportTicket::fromDoc(doc)));
    return out;
  }

  QWidget* card(const SupportTicket& t) {
    QWidget* card = adminui::card(nullptr);
    card->setObjectName(QStringLiteral("ticketCard"));
    card->setProperty("ticketId", t.id);
    auto* col = adminCardColumn(card);
    auto* top = new QHBoxLayout;
    auto* type = adminBadge(t.typeCaption(), QColor(0x7C, 0x4D, 0xFF, 200), card);
    type->setObjectName(QStringLiteral("ticketType"));
    top->addWidget(type);
    top->addStretch();
    auto* when = adminui::label(formatReportTimestamp(t.createdAt), 12, 400, kAdminMuted, card);
    when->setWordWrap(false);
    top->addWidget(when);
    col->addLayout(top);
    auto* message = adminui::label(t.message, 14, 400, Qt::white, card);
    message->setObjectName(QStringLiteral("ticketMessage"));
    col->addWidget(message);
    auto* author = adminui::label(t.author() + QStringLiteral(" · ") + t.platform, 12, 400, kAdminMuted, card);
    author->setObjectName(QStringLiteral("ticketAuthor"));
    col->addWidget(author);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* reply = adminui::button(QStringLiteral("↩ Reply"), kAdminSoftButton, QStringLiteral("replyButton"), card);
    auto* resolve = adminui::button(QStringLiteral("Mark resolved"), kAdminSoftButton, QStringLiteral("markResolvedButton"), card);
    buttons->addWidget(reply);
    buttons->addWidget(resolve);
    col->addLayout(buttons);
    connect(reply, &ui::FlatButton::clicked, this, [this, id = t.id, title = t.typeCaption()] {
      if (auto* nav = Navigator::of(this))
        nav->push(new SupportTicketThreadScreen(deps_, id, title, true), QStringLiteral("SupportTicketThreadScreen"));
    });
    connect(resolve, &ui::FlatButton::clicked, this, [this, id = t.id] {
      adminui::runWithMessage(this, deps_.support().markTicketResolved(id), QStringLiteral("Marked resolved."));
    });
    return card;
  }

  AdminDeps deps_;
  AdminLiveList* list_;
};

// ------------------------------------------------------------------- Notify

QLabel* adminHeading(const QString& text, QWidget* parent) { return adminui::label(text, 16, 700, Qt::white, parent); }
QLabel* adminNote(const QString& text, QWidget* parent) { return adminui::label(text, 12, 400, kAdminMuted, parent); }

class AdminNotifyTab : public QWidget {
 public:
  AdminNotifyTab(AdminDeps deps, QWidget* parent) : QWidget(parent), deps_(deps) {
    setObjectName(QStringLiteral("adminNotifyTab"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(10);
    col->addWidget(adminHeading(QStringLiteral("Broadcast announcement"), this));
    col->addWidget(adminNote(QStringLiteral("Pushed to every user + shown in their notifications."), this));
    title_ = adminui::field(QStringLiteral("Title"), QStringLiteral("announcementTitleField"), this);
    col->addWidget(title_);
    body_ = new QPlainTextEdit(this);
    body_->setObjectName(QStringLiteral("announcementMessageField"));
    body_->setPlaceholderText(QStringLiteral("Message"));
    body_->setFont(ui::uiFont(14));
    body_->setStyleSheet(QStringLiteral(
        "QPlainTextEdit { color: white; background: rgba(255,255,255,13); border: 1px solid rgba(255,255,255,26);"
        " border-radius: 10px; padding: 6px 8px; }"));
    body_->setFixedHeight(4 * body_->fontMetrics().lineSpacing() + 24);  // up to four lines
    col->addWidget(body_);
    auto* sendRow = new QHBoxLayout;
    spinner_ = new ui::Spinner(this, 22, 3);
    spinner_->hide();
    send_ = adminui::button(QStringLiteral("Send to all users"), kAdminRed, QStringLiteral("sendAnnouncementButton"), this);
    sendRow->addWidget(spinner_);
    sendRow->addWidget(send_, 1);
    col->addLayout(sendRow);
    connect(send_, &ui::FlatButton::clicked, this, [this] { sendAnnouncement(); });

    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(255,255,255,26);"));
    col->addSpacing(8);
    col->addWidget(divider);
    col->addSpacing(8);
    col->addWidget(adminHeading(QStringLiteral("Leaderboard version gate"), this));
    col->addWidget(adminNote(QStringLiteral("Entries from clients below this version (or untagged old builds) are "
                                            "auto-removed from the leaderboard."),
                             this));
    version_ = adminui::field(QStringLiteral("Minimum version (e.g. 1.0.9)"), QStringLiteral("minVersionField"), this);
    col->addWidget(version_);
    auto* save = adminui::button(QStringLiteral("Save minimum version"), kAdminSoftButton,
                                 QStringLiteral("saveMinVersionButton"), this);
    col->addWidget(save);
    col->addStretch();
    connect(save, &ui::FlatButton::clicked, this, [this] { saveVersion(); });

    // The stored version fills the field while this tab still exists.
    (void)[](QPointer<QLineEdit> field, AdminService admin) -> QCoro::Task<void> {
      const std::optional<QString> v = co_await admin.fetchMinLeaderboardVersion();
      if (field && v) field->setText(*v);
    }(version_, deps_.admin());
  }

 private:
  void sendAnnouncement() {
    const QString title = title_->text().trimmed();
    const QString body = body_->toPlainText().trimmed();
    if (title.isEmpty() || body.isEmpty() || sending_) return;
    setSending(true);
    (void)[](QPointer<AdminNotifyTab> self, QCoro::Task<QVariantMap> call) -> QCoro::Task<void> {
      QString failure;
      try {
        co_await call;
      } catch (const std::exception& e) {
        failure = errorText(e);
      }
      if (!self || !ui::isMounted(self)) co_return;
      if (failure.isEmpty()) {
        self->title_->clear();
        self->body_->clear();
      }
      ui::showSnack(self, failure.isEmpty() ? QStringLiteral("Announcement sent to all users.") : failure);
      self->setSending(false);
    }(this, deps_.admin().adminSendAnnouncementCall(title, body));
  }

  void setSending(bool on) {
    sending_ = on;
    send_->setEnabled(!on);
    spinner_->setVisible(on);
  }

  void saveVersion() {
    const QString v = version_->text().trimmed();
    if (v.isEmpty()) return;
    adminui::runWithMessage(this, deps_.admin().setMinLeaderboardVersion(v),
                            QStringLiteral("Minimum leaderboard version set to ") + v + QLatin1Char('.'));
  }

  AdminDeps deps_;
  QLineEdit* title_;
  QPlainTextEdit* body_;
  QLineEdit* version_;
  ui::FlatButton* send_;
  ui::Spinner* spinner_;
  bool sending_ = false;
};

// -------------------------------------------------------------------- Tools

class AdminToolsTab : public QWidget {
 public:
  AdminToolsTab(AdminDeps deps, QWidget* parent) : QWidget(parent), deps_(deps) {
    setObjectName(QStringLiteral("adminToolsTab"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, #adminToolsBody { background: transparent; }"));
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("adminToolsBody"));
    col_ = new QVBoxLayout(body);
    col_->setContentsMargins(16, 16, 16, 16);
    col_->setSpacing(8);
    scroll->setWidget(body);
    outer->addWidget(scroll);

    section(QStringLiteral("Ban a user"));
    banUid_ = field(QStringLiteral("User uid"), QStringLiteral("banUidField"));
    buttons_.push_back(action(QStringLiteral("Ban (permanent)"), QStringLiteral("toolBanButton"), [this] {
      const QString uid = banUid_->text().trimmed();
      if (uid.isEmpty()) return;
      confirmAdminAction(this, QStringLiteral("Ban user?"),
                         QStringLiteral("This disables their account so they can no longer sign in."), [this, uid] {
                           if (ui::isMounted(this)) run(deps_.admin().adminBanUserCall(uid), QStringLiteral("User banned."));
                         });
    }));

    section(QStringLiteral("Unban a user"));
    unbanUid_ = field(QStringLiteral("User uid"), QStringLiteral("unbanUidField"));
    buttons_.push_back(action(QStringLiteral("Unban"), QStringLiteral("toolUnbanButton"), [this] {
      run(deps_.admin().adminUnbanUserCall(unbanUid_->text().trimmed()), QStringLiteral("User unbanned."));
    }));

    section(QStringLiteral("Remove leaderboard entry"));
    entryUid_ = field(QStringLiteral("User uid"), QStringLiteral("entryUidField"));
    periodKey_ = field(QStringLiteral("Period key (yyyy-MM-dd / Monday date / yyyy-MM)"), QStringLiteral("periodKeyField"));
    auto* scopeRow = new QHBoxLayout;
    scopeRow->addWidget(adminui::label(QStringLiteral("Scope"), 13, 600, kAdminMuted, this));
    scope_ = new AdminScopeBox(this);
    scope_->setObjectName(QStringLiteral("scopeChoice"));
    scope_->addItems({QStringLiteral("daily"), QStringLiteral("weekly"), QStringLiteral("monthly")});
    scope_->setFont(ui::uiFont(14));
    scopeRow->addWidget(scope_, 1);
    col_->addLayout(scopeRow);
    buttons_.push_back(action(QStringLiteral("Remove entry"), QStringLiteral("toolRemoveEntryButton"), [this] {
      const QString uid = entryUid_->text().trimmed();
      const QString key = periodKey_->text().trimmed();
      if (uid.isEmpty() || key.isEmpty()) return;
      run(deps_.admin().adminRemoveLeaderboardEntryCall(uid, key, scope_->currentText()),
          QStringLiteral("Leaderboard entry removed."));
    }));

    section(QStringLiteral("Delete a room"));
    roomId_ = field(QStringLiteral("Room id"), QStringLiteral("roomIdField"));
    buttons_.push_back(action(QStringLiteral("Delete room"), QStringLiteral("toolDeleteRoomButton"), [this] {
      const QString room = roomId_->text().trimmed();
      if (room.isEmpty()) return;
      confirmAdminAction(this, QStringLiteral("Delete room?"),
                         QStringLiteral("This permanently deletes the room and all its messages and participants."),
                         [this, room] {
                           if (ui::isMounted(this)) run(deps_.admin().adminDeleteRoomCall(room), QStringLiteral("Room deleted."));
                         });
    }));
    col_->addStretch();
  }

 private:
  void section(const QString& heading) {
    if (col_->count() > 0) col_->addSpacing(14);
    col_->addWidget(adminHeading(heading, this));
  }
  QLineEdit* field(const QString& placeholder, const QString& name) {
    QLineEdit* f = adminui::field(placeholder, name, this);
    col_->addWidget(f);
    return f;
  }
  ui::FlatButton* action(const QString& text, const QString& name, std::function<void()> onPressed) {
    auto* b = adminui::button(text, kAdminRed, name, this);
    col_->addWidget(b);
    connect(b, &ui::FlatButton::clicked, this, [this, onPressed = std::move(onPressed)] {
      if (!busy_) onPressed();
    });
    return b;
  }
  // runAdminAction: one tool at a time; the fields keep their text.
  void run(QCoro::Task<QVariantMap> call, const QString& success) {
    setBusy(true);
    adminui::runWithMessage(this, [](QCoro::Task<QVariantMap> c) -> QCoro::Task<void> { co_await c; }(std::move(call)),
                            success, [this] { setBusy(false); });
  }
  void setBusy(bool on) {
    busy_ = on;
    for (auto* b : buttons_) b->setEnabled(!on);
  }

  AdminDeps deps_;
  QVBoxLayout* col_;
  QLineEdit* banUid_;
  QLineEdit* unbanUid_;
  QLineEdit* entryUid_;
  QLineEdit* periodKey_;
  QComboBox* scope_;
  QLineEdit* roomId_;
  std::vector<ui::FlatButton*> buttons_;
  bool busy_ = false;
};

}  // namespace

AdminPanelScreen::AdminPanelScreen(AdminDeps deps, QWidget* parent) : QWidget(parent), deps_(deps) {
  setObjectName(QStringLiteral("adminPanelScreen"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  column_->addWidget(adminui::pageHeader(this, QStringLiteral("Admin Panel")));
  checking_ = new QWidget(this);
  (new QVBoxLayout(checking_))->addWidget(new ui::Spinner(checking_), 0, Qt::AlignCenter);
  column_->addWidget(checking_, 1);

  // The drawer offers the panel to admins only; the claim is read again from
  // a fresh token, so a revoked admin sees no tools.
  (void)[](QPointer<AdminPanelScreen> self, QPointer<auth::AuthService> auth) -> QCoro::Task<void> {
    bool admin = false;
    try {
      if (auth && auth->currentUser()) admin = backend::hasAdminClaim((co_await auth->getIdTokenResult(true)).claims);
    } catch (const std::exception& e) {
      debugError(QStringLiteral("Admin panel claim check failed: "), e);
    }
    if (self) self->showPanel(admin);
  }(this, deps_.auth);
}

void AdminPanelScreen::showPanel(bool admin) {
  checking_->hide();
  if (!admin) {
    auto* denied = adminui::label(QStringLiteral("Admin access is required to use this panel."), 15, 500,
                                  QColor(255, 255, 255, 179), this);
    denied->setObjectName(QStringLiteral("adminAccessDenied"));
    denied->setAlignment(Qt::AlignCenter);
    column_->addWidget(denied, 1);
    Q_EMIT accessChecked(false);
    return;
  }
  const AdminDeps deps = deps_;
  tabs_ = new ui::TabView(
      {QStringLiteral("Reports"), QStringLiteral("Support"), QStringLiteral("Notify"), QStringLiteral("Tools")},
      [deps](int index) -> QWidget* {
        switch (index) {
          case 0: return new AdminReportsTab(deps, nullptr);
          case 1: return new AdminSupportTab(deps, nullptr);
          case 2: return new AdminNotifyTab(deps, nullptr);
          default: return new AdminToolsTab(deps, nullptr);
        }
      },
      this);
  tabs_->setObjectName(QStringLiteral("adminTabs"));
  tabs_->tabBar()->setColors(kAdminRed, Qt::white);
  column_->addWidget(tabs_, 1);
  Q_EMIT accessChecked(true);
}

void AdminPanelScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), adminui::kPageBackground);
}

QWidget* createAdminPanelScreen(AdminDeps deps) { return new AdminPanelScreen(deps); }

}  // namespace orv
