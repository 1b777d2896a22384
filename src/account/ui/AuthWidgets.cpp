/*
 * Builds and paints the account pages: page frame, glass credential card, buttons, icons and error
 * dialog. AuthPage lays out a welcome panel beside a scrolling column and paints the glows that
 * show through that column. CredentialPage fills the column with a header, a form and a spinner,
 * and swaps form and spinner while runBusy awaits an operation. Accent changes start at the theme:
 * applyAccent stores the colours, recolours the welcome panel and emits accentChanged, on which
 * CredentialPage recolours its header and spinner.
 */
#include "account/ui/AuthWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "account/AuthErrorText.h"
#include "account/ui/AuthHeader.h"
#include "common/ui/AppTheme.h"
#include "common/ui/BlurPanel.h"
#include "common/ui/MessageDialog.h"
#include "common/ui/NetworkOrAssetImage.h"
#include "common/ui/Paint.h"
#include "common/ui/RoomStyle.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/ThemeProvider.h"
#include "common/ui/Widgets.h"
#include "progression/ui/MascotAssets.h"

namespace orv {

namespace {

const QColor kPage(0x08080F);

QFont pixelFont(int px, QFont::Weight weight = QFont::Normal) {
  QFont f;
  f.setPixelSize(px);
  f.setWeight(weight);
  return f;
}

// The width is in the 24-unit grid of paintAuthIcon and scales with it: 1.8 units become 1.5 px in
// a 20 px box.
void strokeOn24(QPainter& p, const QPainterPath& path, const QColor& c, qreal width = 1.8) {
  p.strokePath(path, QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

}  // namespace

// The glow reaches 1.5 times size from the center, not half of it: for size 180, r is 108 and blur
// 162, so the ellipse has a radius of 270. The middle stop thus sits at 108 / 270 = 0.4, a ratio
// that does not depend on size. An orb placed near an edge runs far past it.
void paintGlowOrb(QPainter& p, QPointF center, const QColor& color, qreal size) {
  const qreal blur = 0.9 * size;
  const qreal spread = 0.1 * size;
  const qreal r = size / 2 + spread;
  QGradientStops stops;
  const QColor clear(color.red(), color.green(), color.blue(), 0);
  stops << QGradientStop(0.0, color) << QGradientStop(r / (r + blur), ui::withAlpha(color, color.alphaF() * 0.55))
        << QGradientStop(1.0, clear);
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(ui::radialGradient(center, r + blur, stops));
  p.drawEllipse(center, r + blur, r + blur);
  p.restore();
}

void paintAuthIcon(QPainter& p, AuthIcon icon, const QRectF& box, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(box.topLeft());
  // Maps a 24 x 24 grid onto the box, so the coordinates below hold for every icon size; a box
  // that is not square stretches the icon.
  p.scale(box.width() / 24.0, box.height() / 24.0);
  QPainterPath path;
  switch (icon) {
    case AuthIcon::Mail:
      path.addRoundedRect(QRectF(3, 5.5, 18, 13), 2.5, 2.5);
      path.moveTo(4, 7);
      path.lineTo(12, 13);
      path.lineTo(20, 7);
      strokeOn24(p, path, color);
      break;
    case AuthIcon::Lock:
      path.addRoundedRect(QRectF(5, 10.5, 14, 10), 2.5, 2.5);
      path.moveTo(8, 10.5);
      path.lineTo(8, 7.5);
      // A negative sweep runs clockwise in Qt: from the left leg at (8, 7.5) over the top to (16,
      // 7.5), where the right leg starts.
      path.arcTo(QRectF(8, 3.5, 8, 8), 180, -180);
      path.lineTo(16, 10.5);
      strokeOn24(p, path, color);
      break;
    case AuthIcon::Eye:
    case AuthIcon::EyeOff:
      path.moveTo(2.5, 12);
      path.quadTo(12, 2.5, 21.5, 12);
      path.quadTo(12, 21.5, 2.5, 12);
      path.addEllipse(QPointF(12, 12), 3, 3);
      if (icon == AuthIcon::EyeOff) {
        path.moveTo(4, 4);
        path.lineTo(20, 20);
      }
      strokeOn24(p, path, color);
      break;
    case AuthIcon::Person:
      path.addEllipse(QPointF(12, 8), 4, 4);
      path.moveTo(4.5, 20.5);
      path.cubicTo(5.5, 15, 18.5, 15, 19.5, 20.5);
      strokeOn24(p, path, color);
      break;
    case AuthIcon::Google: {
      // A "G" in the four brand colours.
      const QRectF ring(4, 4, 16, 16);
      // Angles are in degrees, counter-clockwise from three o'clock. The four arcs join end to end
      // (45 to 155, 225, 325 and 360) and leave 0 to 45 open as the gap of the letter. Flat caps
      // keep one colour from running over the next; arcMoveTo starts the path on the ring rather
      // than at the origin.
      auto arc = [&](qreal start, qreal span, const QColor& c) {
        QPainterPath a;
        a.arcMoveTo(ring, start);
        a.arcTo(ring, start, span);
        p.strokePath(a, QPen(c, 3.2, Qt::SolidLine, Qt::FlatCap));
      };
      arc(45, 110, QColor(0xEA4335));
      arc(155, 70, QColor(0xFBBC05));
      arc(225, 100, QColor(0x34A853));
      arc(325, 35, QColor(0x4285F4));
      p.fillRect(QRectF(12, 10.4, 8.8, 3.2), QColor(0x4285F4));
      break;
    }
  }
  p.restore();
}

// ---- page ----

AuthPage::AuthPage(ThemeProvider& theme, const QString& welcomeSubtitle, QWidget* parent)
    : QWidget(parent), theme_(theme) {
  // The column and what scrolls in it stay unfilled, so the page's glows show through. From
  // outside in, the layers are column_, scroll_, holder, inner_ and the layout content_.
  ensureImageResources();
  setAutoFillBackground(false);
  welcome_ = new WelcomePanel(welcomeSubtitle, this);
  welcome_->setObjectName(QStringLiteral("welcomePanel"));
  column_ = new QWidget(this);
  column_->setObjectName(QStringLiteral("authColumn"));
  scroll_ = new QScrollArea(column_);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  scroll_->viewport()->setAutoFillBackground(false);
  auto* holder = new QWidget;
  holder->setAutoFillBackground(false);
  auto* centre = new QHBoxLayout(holder);
  centre->setContentsMargins(0, 0, 0, 0);
  inner_ = new QWidget(holder);
  inner_->setMaximumWidth(kContentMaxWidth);
  centre->addStretch(1);
  // The 100 to 1 stretch gives the content nearly the full width until it meets its maximum; from
  // there on the outer stretches share the rest and keep it centred.
  centre->addWidget(inner_, 100);
  centre->addStretch(1);
  auto* outer = new QVBoxLayout(inner_);
  outer->setContentsMargins(0, 0, 0, 0);
  // Equal stretches above and below centre short content; taller content uses them up and scrolls.
  outer->addStretch(1);
  content_ = new QVBoxLayout;
  content_->setSpacing(0);
  outer->addLayout(content_);
  outer->addStretch(1);
  scroll_->setWidget(holder);
  holder->setAutoFillBackground(false);  // setWidget switched it on
  connect(&theme_, &ThemeProvider::changed, this, &AuthPage::applyAccent);
  // Emits accentChanged before a subclass can have connected to it, so a subclass must take the
  // first colours itself, as CredentialPage does by calling recolour().
  applyAccent();
}

void AuthPage::applyAccent() {
  accent_ = theme_.currentAccent().color;
  secondary_ = theme_.currentAccent().secondaryColor;
  static_cast<WelcomePanel*>(welcome_)->setColors(accent_, secondary_);
  update();
  column_->update();
  Q_EMIT accentChanged();
}

// Goes by the page's width, not the column's: 500 gives 32, 499 gives 24.
int AuthPage::sidePadding() const { return width() >= 500 ? 32 : 24; }

void AuthPage::setTopStrip(QWidget* strip) {
  // The column becomes the parent and so the owner; the strip sits outside the scroll area and
  // stays put while the content scrolls.
  topStrip_ = strip;
  strip->setParent(column_);
  placeChildren();
}

void AuthPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kPage);
  if (wide_) p.fillRect(QRect(width() - kColumnWidth - 1, 0, 1, height()), QColor(255, 255, 255, 15));
  // The column's glows are painted here, under the column (which is transparent).
  p.setRenderHint(QPainter::Antialiasing);
  // Positions follow the column, so the glows move with it between the wide and narrow layouts.
  // What spills left over the welcome panel is covered, since that child paints its own background
  // afterwards.
  const QRect c = column_->geometry();
  paintGlowOrb(p, QPointF(c.left() + c.width() * 0.85, c.top() + 90), ui::withAlpha(accent_, 0.22), 180);
  paintGlowOrb(p, QPointF(c.left() + c.width() * 0.12, c.bottom() - 120), ui::withAlpha(secondary_, 0.16), 200);
}

void AuthPage::resizeEvent(QResizeEvent*) { placeChildren(); }

// Runs on each resize and when a top strip is set. It places the children by hand, leaving 1 px
// between panel and column for the line that paintEvent draws there.
void AuthPage::placeChildren() {
  wide_ = width() >= kWideFrom;
  welcome_->setVisible(wide_);
  if (wide_) {
    welcome_->setGeometry(0, 0, width() - kColumnWidth - 1, height());
    column_->setGeometry(width() - kColumnWidth, 0, kColumnWidth, height());
  } else {
    column_->setGeometry(rect());
  }
  const int pad = sidePadding();
  int top = 0;
  if (topStrip_) {
    const int h = topStrip_->sizeHint().height();
    topStrip_->setGeometry(0, 0, column_->width(), h);
    top = h;
  }
  scroll_->setGeometry(0, top, column_->width(), column_->height() - top);
  // The padding goes on the holder inside the scroll area, so it scrolls with the content.
  inner_->parentWidget()->layout()->setContentsMargins(pad, 24, pad, 24);
  update();
}

// ---- welcome panel ----

WelcomePanel::WelcomePanel(const QString& subtitle, QWidget* parent) : QWidget(parent) {
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(56, 40, 56, 40);
  auto* brand = new QHBoxLayout;
  brand->setSpacing(12);
  auto* logo = new ui::NetworkOrAssetImage(QStringLiteral("assets/images/logo.png"), 44, 44, this);
  logo->setFixedSize(44, 44);
  brand->addWidget(logo);
  auto* name = new QLabel(QStringLiteral("Orvane Timer"), this);
  name->setTextFormat(Qt::PlainText);
  name->setFont(pixelFont(18, QFont::Bold));
  name->setStyleSheet(QStringLiteral("color: white;"));
  brand->addWidget(name);
  brand->addStretch(1);
  v->addLayout(brand);
  // One part of the spare height goes above the text and two parts below it (the last stretch): of
  // 300 spare px, 100 lie above, so the block sits higher than the middle.
  v->addStretch(1);
  auto* headline = new QLabel(QStringLiteral("Study smarter,\ntogether."), this);
  headline->setObjectName(QStringLiteral("welcomeHeadline"));
  headline->setTextFormat(Qt::PlainText);
  headline->setFont(pixelFont(44, QFont::ExtraBold));
  headline->setStyleSheet(QStringLiteral("color: white;"));
  v->addWidget(headline);
  v->addSpacing(16);
  auto* sub = new QLabel(subtitle, this);
  sub->setObjectName(QStringLiteral("welcomeSubtitle"));
  sub->setTextFormat(Qt::PlainText);
  sub->setFont(pixelFont(16));
  sub->setStyleSheet(QStringLiteral("color: rgba(255,255,255,153);"));
  v->addWidget(sub);
  v->addSpacing(32);
  static const char* const features[][2] = {{"⏱", "Smart timer with Pomodoro & stopwatch"},
                                            {"🔥", "Daily streaks & leaderboards"},
                                            {"🤝", "Live study buddy challenges"},
                                            {"📱", "Seamless sync across all devices"}};
  for (const auto& f : features) {
    auto* line = new QLabel(QString::fromUtf8(f[0]) + QStringLiteral("   ") + QString::fromUtf8(f[1]), this);
    line->setTextFormat(Qt::PlainText);
    line->setFont(pixelFont(15, QFont::Medium));
    line->setStyleSheet(QStringLiteral("color: rgba(255,255,255,217); padding: 6px 0;"));
    v->addWidget(line);
  }
  v->addStretch(2);
}

void WelcomePanel::setColors(const QColor& accent, const QColor& secondary) {
  accent_ = accent;
  secondary_ = secondary;
  update();
}

void WelcomePanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), ui::diagonalGradient(rect(), ui::evenStops({QColor(0x0D0D1A), QColor(0x080810)})));
  paintGlowOrb(p, QPointF(width() * 0.2, height() * 0.22), ui::withAlpha(accent_, 0.20), 260);
  paintGlowOrb(p, QPointF(width() * 0.8, height() * 0.8), ui::withAlpha(secondary_, 0.14), 300);
}

// ---- input rows ----

AuthInputRow::AuthInputRow(const QString& label, AuthIcon icon, bool obscure, QWidget* parent)
    : QWidget(parent), icon_(icon) {
  setMinimumHeight(56);
  auto* h = new QHBoxLayout(this);
  // The left 48 px are kept clear for the icon, which paintEvent draws from 16 to 36.
  h->setContentsMargins(48, 4, 10, 4);
  h->setSpacing(6);
  edit_ = new QLineEdit(this);
  edit_->setPlaceholderText(label);
  edit_->setFrame(false);
  edit_->setFont(pixelFont(15));
  edit_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: white; border: none; }"));
  QPalette pal = edit_->palette();
  pal.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 110));
  edit_->setPalette(pal);
  if (obscure) edit_->setEchoMode(QLineEdit::Password);
  h->addWidget(edit_, 1);
}

void AuthInputRow::setTrailing(QWidget* trailing) { layout()->addWidget(trailing); }

void AuthInputRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintAuthIcon(p, icon_, QRectF(16, height() / 2.0 - 10, 20, 20), QColor(255, 255, 255, 150));
}

ObscureToggle::ObscureToggle(QLineEdit* edit, QWidget* parent) : QAbstractButton(parent), edit_(edit) {
  setCursor(Qt::PointingHandCursor);
  setToolTip(QStringLiteral("Show or hide the password"));
  // Clicking the toggle leaves the keyboard focus in the field, so typing can go on.
  setFocusPolicy(Qt::NoFocus);
  connect(this, &QAbstractButton::clicked, this, [this] {
    // The field's echo mode is the one record of the state; the button keeps no flag of its own
    // that could disagree. The field is not owned and must live as long as the button.
    edit_->setEchoMode(obscured() ? QLineEdit::Normal : QLineEdit::Password);
    update();
  });
}

bool ObscureToggle::obscured() const { return edit_->echoMode() == QLineEdit::Password; }

void ObscureToggle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The icon shows the state that is on: a crossed eye while the text is hidden.
  paintAuthIcon(p, obscured() ? AuthIcon::EyeOff : AuthIcon::Eye, QRectF(rect()).adjusted(8, 8, -8, -8),
                QColor(255, 255, 255, 150));
}

GlassFieldCard::GlassFieldCard(QWidget* backdrop, QWidget* parent) : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  panel_ = new ui::BlurPanel(this);
  panel_->setBlurSigma(8);  // blur radius 16
  panel_->setCornerRadius(16);
  panel_->setFill(QColor(255, 255, 255, 13));
  panel_->setBorder(QColor(255, 255, 255, 26), 1);
  panel_->setBackdropSource(backdrop);
  outer->addWidget(panel_);
  rows_ = new QVBoxLayout(panel_);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(0);
}

void GlassFieldCard::addRow(QWidget* row) {
  // A separator goes in before the second and later rows, so two rows make three layout items and
  // no line hangs at the top or bottom.
  if (rows_->count() > 0) {
    auto* line = new QWidget(panel_);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: rgba(255,255,255,20); margin: 0 16px;"));
    line->setAttribute(Qt::WA_StyledBackground);
    rows_->addWidget(line);
  }
  rows_->addWidget(row);
}

// Return in the email field moves on to the password, and Return there submits. The card is the
// context of the submit connection, so onSubmit is not called after the card is gone; what it
// captures must live at least as long. The returned pointers own nothing: the widgets belong to
// their Qt parents.
CredentialCard makeCredentialCard(QWidget* backdrop, QWidget* parent, std::function<void()> onSubmit) {
  CredentialCard c;
  c.card = new GlassFieldCard(backdrop, parent);
  auto* email = new AuthInputRow(QStringLiteral("Email"), AuthIcon::Mail, false, c.card);
  auto* password = new AuthInputRow(QStringLiteral("Password"), AuthIcon::Lock, true, c.card);
  c.email = email->edit();
  c.password = password->edit();
  c.email->setObjectName(QStringLiteral("emailField"));
  c.email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
  c.password->setObjectName(QStringLiteral("passwordField"));
  auto* eye = new ObscureToggle(c.password, password);
  eye->setObjectName(QStringLiteral("obscureToggle"));
  password->setTrailing(eye);
  c.card->addRow(email);
  c.card->addRow(password);
  QObject::connect(c.email, &QLineEdit::returnPressed, c.password, [pw = c.password] { pw->setFocus(); });
  QObject::connect(c.password, &QLineEdit::returnPressed, c.card, std::move(onSubmit));
  return c;
}

QWidget* makeBusySpinner(QWidget* parent, const QColor& accent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("authSpinner"));
  auto* h = new QHBoxLayout(box);
  h->setContentsMargins(0, 32, 0, 32);
  auto* spinner = new ui::Spinner(box, 36, 3);
  spinner->setColor(accent);
  h->addWidget(spinner, 0, Qt::AlignCenter);
  box->hide();
  return box;
}

// ---- buttons ----

AuthGradientButton::AuthGradientButton(const QString& label, QWidget* parent) : QAbstractButton(parent) {
  setText(label);
  setCursor(Qt::PointingHandCursor);
  // The face is 54 px high; the rest is room for the shadow, and paintEvent insets the face by the
  // same kShadow.
  setFixedHeight(54 + 2 * kShadow);
  setFont(pixelFont(16, QFont::Bold));
}

void AuthGradientButton::setColor(const QColor& color) {
  color_ = color;
  update();
}

void AuthGradientButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow);
  ui::drawBoxShadow(p, r, 16, ui::withAlpha(color_, isDown() ? 0.25 : 0.40), kShadow, 0, QPointF(0, 3));
  p.setPen(Qt::NoPen);
  p.setBrush(ui::diagonalGradient(r, ui::evenStops({color_, ui::withAlpha(color_, 0.75)})));
  p.drawRoundedRect(r, 16, 16);
  if (hasFocus()) {
    p.setPen(QPen(QColor(255, 255, 255, 120), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 15, 15);
  }
  p.setPen(Qt::white);
  p.setFont(font());
  p.drawText(r, Qt::AlignCenter, text());
}

GoogleSignInButton::GoogleSignInButton(QWidget* parent) : QAbstractButton(parent) {
  setText(QStringLiteral("Continue with Google"));
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(52);
  setFont(pixelFont(15, QFont::DemiBold));
}

void GoogleSignInButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(hasFocus() ? QPen(QColor(0x60A5FA), 2) : Qt::NoPen);
  p.setBrush(isDown() ? QColor(0xE8E8EC) : QColor(Qt::white));
  p.drawRoundedRect(r, 16, 16);
  const QFontMetrics fm(font());
  const int textW = fm.horizontalAdvance(text());
  // Icon, gap and text are centred as one block: with text 160 wide in a 360 px button, total is
  // 192, the icon starts at 84 and the text at 116.
  const qreal total = 22 + 10 + textW;
  const qreal x = (width() - total) / 2;
  paintAuthIcon(p, AuthIcon::Google, QRectF(x, height() / 2.0 - 11, 22, 22), QColor());
  p.setPen(QColor(0x1A1A1A));
  p.setFont(font());
  p.drawText(QRectF(x + 32, 0, textW + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

OrDivider::OrDivider(QWidget* parent) : QWidget(parent) { setFixedHeight(24); }

void OrDivider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(pixelFont(13));
  const QString label = QStringLiteral("or");
  // Includes 12 px of air on each side of the word. With the word 14 wide, w is 38 and a 300 px
  // row gets lines from 0 to 131 and from 169 to 300. The right line's width is taken from the
  // edge, so rounding leaves no empty pixel there.
  const int w = p.fontMetrics().horizontalAdvance(label) + 24;
  const int y = height() / 2;
  p.fillRect(QRect(0, y, (width() - w) / 2, 1), QColor(255, 255, 255, 31));
  p.fillRect(QRect((width() + w) / 2, y, width() - (width() + w) / 2, 1), QColor(255, 255, 255, 31));
  p.setPen(QColor(255, 255, 255, 115));
  p.drawText(rect(), Qt::AlignCenter, label);
}

AuthLinkLine::AuthLinkLine(const QString& lead, const QString& link, QWidget* parent)
    : QAbstractButton(parent), lead_(lead), link_(link) {
  setText(lead + link);
  setCursor(Qt::PointingHandCursor);
  setFont(pixelFont(14));
}

void AuthLinkLine::setColor(const QColor& color) {
  color_ = color;
  update();
}

// Measures both parts in the normal weight; the 24 px extra have to cover the wider bold link as
// well as the side margins.
QSize AuthLinkLine::sizeHint() const { return {fontMetrics().horizontalAdvance(text()) + 24, 40}; }

void AuthLinkLine::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QFont bold = font();
  bold.setWeight(QFont::Bold);
  const int leadW = QFontMetrics(font()).horizontalAdvance(lead_);
  const int linkW = QFontMetrics(bold).horizontalAdvance(link_);
  // Each part is measured in the weight it is drawn in, so the link starts where the lead ends:
  // widths of 150 and 50 in a 300 px line put the lead at 50 and the link at 200.
  const int x = (width() - leadW - linkW) / 2;
  p.setFont(font());
  p.setPen(QColor(255, 255, 255, 153));
  p.drawText(QRect(x, 0, leadW + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, lead_);
  p.setFont(bold);
  p.setPen(color_);
  p.drawText(QRect(x + leadW, 0, linkW + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, link_);
}

// ---- credential page ----

CredentialPage::CredentialPage(ThemeProvider& theme, const QString& welcomeSubtitle, const Header& header,
                               QWidget* parent)
    : AuthPage(theme, welcomeSubtitle, parent) {
  header_ = new AuthHeader(header.logo ? AuthHeader::Mark::Logo : AuthHeader::Mark::AccountTile, header.title,
                           header.subtitle, this);
  content()->addWidget(header_);
  content()->addSpacing(28);
  form_ = new QWidget(this);
  formLayout_ = new QVBoxLayout(form_);
  formLayout_->setContentsMargins(0, 0, 0, 0);
  formLayout_->setSpacing(0);
  // The page itself is the card's backdrop, and the lambda runs submit() later, on Return, not
  // during construction.
  CredentialCard card = makeCredentialCard(this, form_, [this] { submit(); });
  email_ = card.email;
  password_ = card.password;
  formLayout_->addWidget(card.card);
  content()->addWidget(form_);
  spinner_ = makeBusySpinner(this, accent());
  content()->addWidget(spinner_);
  connect(this, &AuthPage::accentChanged, this, &CredentialPage::recolour);
  recolour();
}

void CredentialPage::recolour() {
  header_->setAccent(accent());
  spinner_->findChild<ui::Spinner*>()->setColor(accent());
}

// Form and spinner take turns in the column; hiding the form also keeps Return from submitting a
// second time.
void CredentialPage::setLoading(bool loading) {
  loading_ = loading;
  form_->setVisible(!loading);
  spinner_->setVisible(loading);
}

std::optional<std::pair<QString, QString>> CredentialPage::credentials() const {
  // The e-mail is trimmed; the password is sent exactly as typed (spaces are
  // characters of a password, and one set with them could never be entered).
  const QString email = email_->text().trimmed();
  const QString password = password_->text();
  // Because only the email is trimmed, an email of spaces yields none while a password of spaces
  // counts as entered.
  if (email.isEmpty() || password.isEmpty()) return std::nullopt;
  return std::make_pair(email, password);
}

// Runs op with the spinner up and turns its outcome into data: an exception is caught and returned
// in failure rather than thrown. op is taken by value, so a lambda and its captures live in this
// coroutine until it ends. The caller must look at shown before touching the page, which may be
// gone by then.
QCoro::Task<CredentialPage::BusyResult> CredentialPage::runBusy(std::function<QCoro::Task<void>()> op) {
  setLoading(true);
  // Set up before the await, while the page surely exists; afterwards the guard, a local of the
  // coroutine, can be asked without touching the page.
  ui::ScreenGuard guard(this);
  BusyResult result;
  try {
    co_await op();
  } catch (...) {
    result.failure = std::current_exception();
  }
  // After a sign-in the root view has usually removed the page already.
  result.shown = guard.mounted();
  if (result.shown) setLoading(false);
  co_return result;
}

// ---- error dialog ----

ui::ModalLayer* showAuthErrorDialog(QWidget* context, std::exception_ptr error, const QString& fallback) {
  // Title and message both come from authErrorText; the overload below does the same for an error
  // held as text instead of an exception.
  const AuthErrorText t = authErrorText(error, fallback);
  return ui::showMessageDialog(context, t.title, t.message);
}

ui::ModalLayer* showAuthErrorDialog(QWidget* context, const QString& plainError, const QString& fallback) {
  const AuthErrorText t = authErrorText(plainError, fallback);
  return ui::showMessageDialog(context, t.title, t.message);
}

}  // namespace orv
