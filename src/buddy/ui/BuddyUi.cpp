/*
 * Builds the small shared parts of the buddy screens: labels, buttons, avatar, sheet panel,
 * dialogs and snack messages. Builders return plain widgets for the caller to lay out, and state
 * that must travel with a widget goes on it, as with the fill colour that filledButton() stores
 * and setButtonEnabled() reads back. Work that outlasts a call, such as a dialog's answer or a
 * nudge, holds a ScreenGuard on the screen and tests it before touching that screen again.
 */
#include "buddy/ui/BuddyUi.h"

#include <QHBoxLayout>
#include <algorithm>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "common/Diagnostics.h"
#include "common/ui/NetworkOrAssetImage.h"
#include "common/ui/Overlay.h"
#include "buddy/PartnerProvider.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/Widgets.h"
#include "platform/cloud/DocumentStore.h"
#include "common/ui/ThemeProvider.h"
#include "studylog/ui/ReportWidgets.h"

namespace orv::buddyui {

QColor accent(const ThemeProvider* theme) { return theme ? theme->currentAccent().color : kDefaultAccent; }

// The pointer form of dynamic_cast gives null instead of throwing for another type, so anything
// that is not a CloudError falls through to the prefixed text.
QString failureText(const std::exception& e) {
  if (dynamic_cast<const cloud::CloudError*>(&e)) return errorText(e);
  return QStringLiteral("Exception: ") + errorText(e);
}

QLabel* label(const QString& text, double px, int weight, const QColor& color, QWidget* parent) {
  return ui::textLabel(text, px, weight, color, parent);
}

QScrollArea* scrollArea(QWidget* content, QWidget* parent) {
  QScrollArea* scroll = ui::transparentScrollArea(content, parent);
  // Has to come after the wrapping call, because setting the scroll area's widget would switch the
  // filling back on.
  content->setAutoFillBackground(false);
  return scroll;
}

QWidget* divider(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setFixedHeight(1);
  // A plain QWidget paints its palette's Window colour only with this flag on; without it the line
  // would be invisible.
  line->setAutoFillBackground(true);
  QPalette pal = line->palette();
  pal.setColor(QPalette::Window, QColor(255, 255, 255, 26));
  line->setPalette(pal);
  return line;
}

QWidget* dragHandle(QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* h = new QHBoxLayout(box);
  h->setContentsMargins(0, 10, 0, 6);
  // The bar's 4 px with 10 above and 6 below make a row 20 px high, and the stretches on both
  // sides centre it.
  auto* bar = new QWidget(box);
  bar->setFixedSize(40, 4);
  bar->setStyleSheet(QStringLiteral("background: rgba(255,255,255,60); border-radius: 2px;"));
  h->addStretch();
  h->addWidget(bar);
  h->addStretch();
  return box;
}

PersonIcon::PersonIcon(const QColor& color, int size, QWidget* parent) : QWidget(parent), color_(color) {
  setFixedSize(size, size);
  // Clicks on the icon go to the widget beneath it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PersonIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color_);
  // All measures are fractions of the width, so the figure scales. At 100 px the head is a circle
  // of radius 18 around (50, 34), and the body a pill from y 58 to 88 whose 15 px corners are half
  // its height.
  const qreal s = width();
  p.drawEllipse(QPointF(s / 2, s * 0.34), s * 0.18, s * 0.18);
  QPainterPath body;
  body.addRoundedRect(QRectF(s * 0.2, s * 0.58, s * 0.6, s * 0.3), s * 0.15, s * 0.15);
  p.drawPath(body);
}

QWidget* avatar(const QString& imagePath, int size, const QColor& accent, QWidget* parent) {
  if (!imagePath.isEmpty()) {
    auto* img = new ui::NetworkOrAssetImage(imagePath, size, size, parent);
    img->setFixedSize(size, size);
    img->setObjectName(QStringLiteral("buddyAvatarImage"));
    return img;
  }
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("buddyAvatarPlaceholder"));
  box->setFixedSize(size, size);
  QColor tint = accent;
  tint.setAlphaF(0.18);
  // The id selector keeps the background off the child icon, and HexArgb keeps the tint's alpha,
  // which the default name() drops. At size 60 the corner radius is 15 and the icon 40 px.
  box->setStyleSheet(QStringLiteral("#buddyAvatarPlaceholder { background: %1; border-radius: %2px; }")
                         .arg(tint.name(QColor::HexArgb))
                         .arg(size / 4));
  auto* l = new QHBoxLayout(box);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(new PersonIcon(accent, size * 2 / 3, box), 0, Qt::AlignCenter);
  return box;
}

ui::FlatButton* filledButton(const QString& text, const QColor& fill, QWidget* parent) {
  auto* b = new ui::FlatButton(text, parent);
  b->setFill(fill);
  // Light fills get black text. kDefaultAccent has a lightness of about 0.65, so its text is
  // white.
  b->setTextColor(fill.lightnessF() > 0.7 ? Qt::black : Qt::white);
  b->setPadding(12, 16);
  b->setProperty("buddyFill", fill);
  return b;
}

ui::FlatButton* outlinedButton(const QString& text, const QColor& color, QWidget* parent) {
  auto* b = new ui::FlatButton(text, parent);
  b->setFill(Qt::transparent);
  b->setTextColor(color);
  b->setBorder(color, 1.2);
  b->setPadding(10, 14);
  return b;
}

void setButtonEnabled(ui::FlatButton* button, bool enabled) {
  button->setEnabled(enabled);
  const QVariant fill = button->property("buddyFill");
  // Buttons from outlinedButton() carry no stored fill and stay transparent when disabled.
  if (fill.isValid()) button->setFill(enabled ? fill.value<QColor>() : QColor(0x55, 0x55, 0x5E));
  button->update();
}

void showNudgeMessage(QWidget* context, const NudgeOutcome& outcome) {
  if (outcome.text.isEmpty()) return;
  constexpr int kNudgeMessageMs = 2000;
  ui::SnackMessage* snack = ui::showSnack(context, outcome.text, kNudgeMessageMs);
  const QColor deepPurple700(0x51, 0x2D, 0xA8);
  if (snack && outcome.kind == NudgeOutcome::Kind::Sent) snack->setColors(deepPurple700, Qt::white);
}

QCoro::Task<void> nudgeFromChat(PartnerProvider& p, QWidget* screen) {
  // Taken before the first co_await, since the screen may be destroyed while the nudge is under
  // way.
  ui::ScreenGuard guard(screen);
  NudgeOutcome out;
  try {
    co_await p.sendNudge();
    out.text = QStringLiteral("Nudged ") + p.partnerName() + QString::fromUtf8("! 👋");
  } catch (const std::exception& e) {
    out = {NudgeOutcome::Kind::Failed, QStringLiteral("Failed to nudge: ") + failureText(e)};
  }
  if (guard) showNudgeMessage(guard.get(), out);
}

void confirm(QWidget* context, const QString& title, const QString& text, const QString& yes, const QColor& yesColor,
             std::function<void()> onYes) {
  auto* panel = new ui::DialogPanel(title);
  panel->setObjectName(QStringLiteral("buddyConfirmDialog"));
  auto* body = label(text, 14, 400, QColor(255, 255, 255, 200), panel);
  body->setWordWrap(true);
  panel->body()->addWidget(body);
  auto* cancel = new ui::FlatButton(QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("confirmCancel"));
  cancel->setFill(Qt::transparent);
  auto* ok = new ui::FlatButton(yes);
  ok->setObjectName(QStringLiteral("confirmYes"));
  ok->setFill(Qt::transparent);
  ok->setTextColor(yesColor);
  panel->addActions({cancel, ok});
  // Both buttons only close the layer with a bool; the action itself runs in the closed handler
  // below.
  QObject::connect(cancel, &ui::FlatButton::clicked, panel, [panel] { ui::closeEnclosingLayer(panel, false); });
  QObject::connect(ok, &ui::FlatButton::clicked, panel, [panel] { ui::closeEnclosingLayer(panel, true); });
  ui::ModalLayer* layer = ui::showDialog(context, panel);
  if (!layer) {
    // The panel was made without a parent, so when no layer takes it, it has to be deleted here.
    delete panel;
    return;
  }
  // A dismissal without a value converts to false and counts as Cancel. With context as receiver,
  // the connection ends when context is destroyed.
  QObject::connect(layer, &ui::ModalLayer::closed, context,
                   [guard = ui::ScreenGuard(context), onYes = std::move(onYes)](const QVariant& r) {
                     if (r.toBool() && guard) onYes();
                   });
}

SheetPanel::SheetPanel(QWidget* parent) : QWidget(parent) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  col->addWidget(dragHandle(this));
  body_ = new QVBoxLayout;
  body_->setContentsMargins(16, 4, 16, 16);
  body_->setSpacing(10);
  col->addLayout(body_, 1);
}

// Clamping here keeps the painted part inside the track: 1.4 is stored as 1.0, and 0.25 fills 50
// px of a 200 px bar.
FractionBar::FractionBar(double fraction, const QColor& color, QWidget* parent)
    : QWidget(parent), fraction_(std::clamp(fraction, 0.0, 1.0)), color_(color) {
  setFixedHeight(6);
}

void FractionBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 22));
  p.drawRoundedRect(rect(), 3, 3);
  p.setBrush(color_);
  p.drawRoundedRect(QRectF(0, 0, width() * fraction_, height()), 3, 3);
}

void paintSheetBackground(QWidget* sheet) {
  QPainter p(sheet);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // The path runs 24 px past the bottom edge, so only the top corners look round. On a sheet 400
  // px high it ends at 424, and the lower curves fall outside the widget.
  path.addRoundedRect(QRectF(sheet->rect()).adjusted(0, 0, 0, 24), 24, 24);
  p.fillPath(path, kSheetFill);
}

void SheetPanel::paintEvent(QPaintEvent*) { paintSheetBackground(this); }

// The lambda captures nothing and takes the task and prefix as parameters, because parameters live
// in the coroutine's frame, while captures would die with the temporary lambda at the first
// suspension.
void runDetached(QCoro::Task<void> task, const QString& prefix) {
  (void)[](QCoro::Task<void> t, QString failurePrefix) -> QCoro::Task<void> {
    try {
      co_await t;
    } catch (const std::exception& e) {
      debugError(failurePrefix, e);
    }
  }(std::move(task), prefix);
}

}  // namespace orv::buddyui
