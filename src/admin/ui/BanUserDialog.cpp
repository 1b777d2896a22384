/*
 * Builds two modal dialogs from the shared admin panel and shows them through ui::showDialog,
 * passing back the layer it returns. Neither carries out the ban or the confirmed action itself:
 * the choice leaves through the caller's callback, which runs after the dialog has been told to
 * close. The ban dialog keeps its state in its widgets alone, and the "Ban" handler reads them at
 * the moment of the press.
 */
#include "admin/ui/BanUserDialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "admin/ui/AdminWidgets.h"
#include "common/ui/Fonts.h"
#include "common/ui/Overlay.h"
#include "common/ui/Widgets.h"

namespace orv {

using adminui::kAdminRed;

namespace {
// White at 179 of 255, about 70% opaque; the captions above the fields share it with "Cancel".
const QColor kCancelText(255, 255, 255, 179);
}  // namespace

ui::ModalLayer* openBanUserDialog(QWidget* context, const QString& name,
                                  std::function<void(const BanDecision&)> onBan) {
  auto* dialog = new adminui::AdminDialog(QStringLiteral("Ban ") + name);
  dialog->setObjectName(QStringLiteral("banUserDialog"));
  dialog->body()->addWidget(adminui::label(QStringLiteral("Reason (optional)"), 12, 600, kCancelText, dialog));
  QLineEdit* reason = adminui::field(QString(), QStringLiteral("banReasonField"), dialog);
  dialog->body()->addWidget(reason);

  auto* permanent = new QCheckBox(QStringLiteral("Permanent (disable account)"), dialog);
  permanent->setObjectName(QStringLiteral("banPermanentSwitch"));
  permanent->setChecked(true);
  permanent->setFont(ui::uiFont(14, 500));
  permanent->setStyleSheet(QStringLiteral(
      "QCheckBox { color: white; spacing: 10px; }"
      " QCheckBox::indicator { width: 40px; height: 22px; border-radius: 11px; background: rgba(255,255,255,40); }"
      " QCheckBox::indicator:checked { background: #FF5C7A; }"));
  dialog->body()->addWidget(permanent);

  auto* daysBox = new QWidget(dialog);
  auto* daysCol = new QVBoxLayout(daysBox);
  daysCol->setContentsMargins(0, 0, 0, 0);
  daysCol->setSpacing(6);
  daysCol->addWidget(adminui::label(QStringLiteral("Days"), 12, 600, kCancelText, daysBox));
  QLineEdit* days = adminui::field(QString(), QStringLiteral("banDaysField"), daysBox);
  days->setText(QStringLiteral("1"));
  // Only a hint for on-screen keyboards: other characters can still be typed or pasted, so "Ban"
  // has to parse the text anyway.
  days->setInputMethodHints(Qt::ImhDigitsOnly);
  daysCol->addWidget(days);
  QLabel* daysNote = adminui::label(QStringLiteral("Enter a whole number of days (1 or more)."), 12, 500, kAdminRed, daysBox);
  daysNote->setObjectName(QStringLiteral("banDaysNote"));
  daysNote->hide();
  daysCol->addWidget(daysNote);
  // Set by hand to match the switch, which was checked before the toggled connection below
  // existed.
  daysBox->setVisible(false);
  dialog->body()->addWidget(daysBox);

  // Hiding the note in both directions keeps an old complaint from reappearing on a switch back to
  // "Temporary". The typed days stay in their field.
  QObject::connect(permanent, &QCheckBox::toggled, dialog, [permanent, daysBox, daysNote](bool on) {
    permanent->setText(on ? QStringLiteral("Permanent (disable account)") : QStringLiteral("Temporary"));
    daysBox->setVisible(!on);
    daysNote->hide();
  });
  QObject::connect(days, &QLineEdit::textEdited, daysNote, &QWidget::hide);

  dialog->addAction(QStringLiteral("Cancel"), Qt::transparent, kCancelText,
                    [dialog] { ui::closeEnclosingLayer(dialog); });
  dialog->addAction(QStringLiteral("Ban"), kAdminRed, Qt::white,
                    [dialog, reason, permanent, days, daysNote, onBan = std::move(onBan)] {
                      // An absent duration stands for a permanent ban. With the switch on the days
                      // field is not read, so a leftover "7" there still gives no duration.
                      BanDecision decision{reason->text().trimmed(), std::nullopt};
                      if (!permanent->isChecked()) {
                        // A temporary ban needs its length: an unreadable one
                        // must not turn into a permanent ban.
                        decision.durationDays = parseBanDays(days->text());
                        if (!decision.durationDays) {
                          daysNote->show();
                          days->setFocus(Qt::OtherFocusReason);
                          return;
                        }
                      }
                      // Reached only with a complete decision. It holds its own copy of the
                      // reason, so onBan needs nothing from the dialog's fields.
                      ui::closeEnclosingLayer(dialog);
                      if (onBan) onBan(decision);
                    });
  return ui::showDialog(context, dialog);
}

// Has no input to check, so "Confirm" closes at once and then calls onConfirm; an empty function
// is allowed and just closes the dialog.
ui::ModalLayer* confirmAdminAction(QWidget* context, const QString& title, const QString& text,
                                   std::function<void()> onConfirm) {
  auto* dialog = new adminui::AdminDialog(title);
  dialog->setObjectName(QStringLiteral("confirmAdminActionDialog"));
  dialog->body()->addWidget(adminui::label(text, 14, 400, QColor(255, 255, 255, 204), dialog));
  dialog->addAction(QStringLiteral("Cancel"), Qt::transparent, kCancelText,
                    [dialog] { ui::closeEnclosingLayer(dialog); });
  dialog->addAction(QStringLiteral("Confirm"), kAdminRed, Qt::white, [dialog, onConfirm = std::move(onConfirm)] {
    ui::closeEnclosingLayer(dialog);
    if (onConfirm) onConfirm();
  });
  return ui::showDialog(context, dialog);
}

}  // namespace orv
