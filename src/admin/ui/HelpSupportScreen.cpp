#include "admin/ui/HelpSupportScreen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "common/ui/Fonts.h"
#include "common/ui/Navigator.h"
#include "common/ui/Overlay.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/Widgets.h"

namespace orv {

namespace {
const QColor kChipFill(255, 255, 255, 15);
const QColor kChipSelected(0xFF, 0x5C, 0x7A, 60);
const QColor kChipBorder(0xFF, 0x5C, 0x7A);
// The chips, in order; "room" has a label but no chip.
const char* const kHelpChips[] = {"bug", "complaint", "feedback", "other"};
}  // namespace

HelpSupportScreen::HelpSupportScreen(AdminDeps deps, const QString& initialCategory, QWidget* parent)
    : QWidget(parent), deps_(deps), category_(normalizedTicketType(initialCategory)) {
  setObjectName(QStringLiteral("helpSupportScreen"));
  setProperty("initialCategory", initialCategory);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  col->addWidget(adminui::pageHeader(this, QStringLiteral("Help & Support")));

  auto* body = new QWidget(this);
  auto* form = new QVBoxLayout(body);
  form->setContentsMargins(20, 8, 20, 20);
  form->setSpacing(14);
  form->addWidget(adminui::label(QStringLiteral("What can we help with?"), 16, 600, Qt::white, body));

  auto* chips = new QHBoxLayout;
  chips->setSpacing(8);
  for (const char* key : kHelpChips) {
    auto* chip = adminui::button(ticketTypeLabel(QLatin1String(key)), kChipFill,
                                 QStringLiteral("chip_") + QLatin1String(key), body);
    chip->setPadding(8, 14);
    chip->setCornerRadius(18);
    chip->setProperty("category", QString::fromLatin1(key));
    connect(chip, &ui::FlatButton::clicked, this, [this, key] { select(QString::fromLatin1(key)); });
    chips_.push_back(chip);
    chips->addWidget(chip);
  }
  chips->addStretch();
  form->addLayout(chips);

  message_ = new QPlainTextEdit(body);
  message_->setObjectName(QStringLiteral("helpMessageField"));
  message_->setPlaceholderText(QStringLiteral("Describe the issue, bug, or feedback…"));
  message_->setFont(ui::uiFont(14));
  message_->setStyleSheet(QStringLiteral(
      "QPlainTextEdit { color: white; background: rgba(255,255,255,13); border: 1px solid rgba(255,255,255,26);"
      " border-radius: 12px; padding: 8px 10px; }"));
  message_->setFixedHeight(8 * message_->fontMetrics().lineSpacing() + 28);  // eight lines
  form->addWidget(message_);
  counter_ = adminui::label(QStringLiteral("0/%1").arg(kMaxMessageLength), 12, 500, QColor(255, 255, 255, 120), body);
  counter_->setObjectName(QStringLiteral("helpCounter"));
  counter_->setAlignment(Qt::AlignRight);
  form->addWidget(counter_);
  connect(message_, &QPlainTextEdit::textChanged, this, [this] {
    QString text = message_->toPlainText();
    if (text.size() > kMaxMessageLength) {
      // Cut what was typed or pasted past the limit, keeping the cursor at the end.
      text.truncate(kMaxMessageLength);
      const QSignalBlocker block(message_);
      message_->setPlainText(text);
      message_->moveCursor(QTextCursor::End);
    }
    counter_->setText(QStringLiteral("%1/%2").arg(text.size()).arg(kMaxMessageLength));
  });

  auto* sendRow = new QHBoxLayout;
  send_ = adminui::button(QStringLiteral("Send"), adminui::kAdminRed, QStringLiteral("helpSendButton"), body);
  spinner_ = new ui::Spinner(body, 22, 3);
  spinner_->hide();
  sendRow->addWidget(spinner_);
  sendRow->addWidget(send_, 1);
  form->addLayout(sendRow);
  form->addStretch();
  col->addWidget(body, 1);
  connect(send_, &ui::FlatButton::clicked, this, &HelpSupportScreen::sendHelpRequest);
  select(category_);
}

void HelpSupportScreen::select(const QString& key) {
  category_ = key;
  for (auto* chip : chips_) {
    const bool on = chip->property("category").toString() == key;
    chip->setFill(on ? kChipSelected : kChipFill);
    chip->setBorder(on ? kChipBorder : QColor(Qt::transparent), on ? 1 : 0);
    chip->setProperty("selected", on);
  }
}

void HelpSupportScreen::setSending(bool on) {
  sending_ = on;
  send_->setEnabled(!on);
  spinner_->setVisible(on);
}

void HelpSupportScreen::sendHelpRequest() {
  if (sending_) return;
  setSending(true);
  (void)[](QPointer<HelpSupportScreen> self, QCoro::Task<QString> submit) -> QCoro::Task<void> {
    QString failure;
    try {
      co_await submit;
    } catch (const std::exception& e) {
      failure = supportFailureText(e);
    }
    if (!self || !ui::isMounted(self)) co_return;
    if (failure.isEmpty()) {
      Navigator* nav = Navigator::of(self);
      QWidget* below = nav;
      if (nav) nav->popRouteOf(self);
      // The page below shows the thanks once this form is gone.
      if (below) ui::showSnack(below, QStringLiteral("Thanks! Your message has been sent."));
      co_return;
    }
    self->setSending(false);
    ui::showSnack(self, failure);
  }(this, deps_.support().submitSupportTicket(message_->toPlainText(), category_));
}

void HelpSupportScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), adminui::kPageBackground);
}

QWidget* createHelpSupportScreen(AdminDeps deps, const QString& initialCategory) {
  return new HelpSupportScreen(deps, initialCategory);
}

}  // namespace orv
