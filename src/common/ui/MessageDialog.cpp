/*
 * Builds the error dialog as a column of badge, title, message and button on a blurred panel, and
 * shows it in a modal layer. The panel's shadow is drawn inside the widget, so the shadow margin
 * enters each measurement: the maximum width, the content margins, the height calculation and the
 * distance to the window's edges. The button closes the layer around the dialog, not the dialog
 * itself.
 */
#include "common/ui/MessageDialog.h"

#include <QPainter>
#include <QVBoxLayout>

#include "common/ui/AppTheme.h"
#include "common/ui/Fonts.h"
#include "common/ui/Icons.h"
#include "common/ui/Overlay.h"
#include "common/ui/Widgets.h"

namespace orv::ui {

namespace {
const QColor kErrorRed(0xFF, 0x52, 0x52);
constexpr int kPadding = 24;

// The error icon: 36 px in #FF5252 inside a circle of the red at 15 % with 12 px padding.
class ErrorBadge : public QWidget {
 public:
  // 60 px square: the 36 px icon with 12 px on each side. heightForWidth counts this 60 as a
  // literal, so change both together.
  explicit ErrorBadge(QWidget* parent) : QWidget(parent) { setFixedSize(36 + 2 * 12, 36 + 2 * 12); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(kErrorRed, 0.15));
    p.drawEllipse(rect());
    paintIcon(p, Icon::Error, QRectF(12, 12, 36, 36), kErrorRed);
  }
};
}  // namespace

MessageDialog::MessageDialog(const QString& title, const QString& message, QWidget* parent) : BlurPanel(parent) {
  setObjectName(QStringLiteral("messageDialog"));
  setBlurSigma(10);
  setCornerRadius(20);
  // Adding 0.5 rounds to the nearest alpha step: 0.85 * 255 = 216.75 becomes 217.
  setFill(QColor(0x1C, 0x1C, 0x23, int(0.85 * 255 + 0.5)));
  setBorder(withAlpha(Qt::white, 0.10), 1);
  setShadow(withAlpha(Qt::black, 0.40), 15, 5);
  // Read after setShadow, since the margin belongs to the shadow just set.
  const int m = shadowMargin();
  setMaximumWidth(kMaxPanelWidth + 2 * m);

  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(m + kPadding, m + kPadding, m + kPadding, m + kPadding);
  col->setSpacing(0);

  auto* badge = new ErrorBadge(this);
  col->addWidget(badge, 0, Qt::AlignHCenter);
  col->addSpacing(20);

  title_ = new TextBlock(title, this);
  title_->setObjectName(QStringLiteral("messageDialogTitle"));
  title_->setTextFont(uiFont(20, 700, 0.5));
  title_->setColor(Qt::white);
  title_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  col->addWidget(title_);
  col->addSpacing(12);

  message_ = new TextBlock(message, this);
  message_->setObjectName(QStringLiteral("messageDialogMessage"));
  message_->setTextFont(uiFont(15));
  message_->setLineHeight(1.4);
  message_->setColor(withAlpha(Qt::white, 0.70));
  message_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  col->addWidget(message_);
  col->addSpacing(24);

  ok_ = new FlatButton(QStringLiteral("OK"), this);
  ok_->setObjectName(QStringLiteral("messageDialogOk"));
  ok_->setTextFont(uiFont(16, 600));
  ok_->setFill(withAlpha(Qt::white, 0.10));
  ok_->setTextColor(Qt::white);
  ok_->setPadding(14, 16);
  ok_->setCornerRadius(12);
  col->addWidget(ok_);
  connect(ok_, &FlatButton::clicked, this, [this] { closeEnclosingLayer(this); });
}

QString MessageDialog::title() const { return title_->text(); }
QString MessageDialog::message() const { return message_->text(); }

// Adds up the column by hand: margins, badge, the gaps of 20, 12 and 24, both texts wrapped at the
// inner width, and the button. A changed spacing or row in the constructor must be repeated here,
// or the dialog gets the wrong height. At the full panel width the texts have 400 - 2 * 24 = 352
// px, whatever the shadow margin.
int MessageDialog::heightForWidth(int width) const {
  const int m = shadowMargin();
  const int inner = width - 2 * (m + kPadding);
  return 2 * (m + kPadding) + 60 + 20 + title_->heightForWidth(inner) + 12 + message_->heightForWidth(inner) + 24 +
         ok_->sizeHint().height();
}

QSize MessageDialog::sizeHint() const {
  const int w = kMaxPanelWidth + 2 * shadowMargin();
  return {w, heightForWidth(w)};
}

ModalLayer* showMessageDialog(QWidget* context, const QString& title, const QString& message) {
  auto* dialog = new MessageDialog(title, message);
  LayerOptions options;
  options.durationMs = 100;  // the inset animation, shortened
  // 24 px between the panel and the window's edges; the shadow margin lies inside that.
  options.insetHorizontal = std::max(0, 24 - dialog->shadowMargin());
  options.insetVertical = std::max(0, 24 - dialog->shadowMargin());
  return showDialog(context, dialog, options);
}

}  // namespace orv::ui
