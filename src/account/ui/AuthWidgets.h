#pragma once
// The widgets of the sign-in and sign-up screens: the page with its glows, the
// welcome panel of wide windows, the frosted field card with its input rows,
// the gradient and Google buttons, the "or" divider, and the error dialog.
#include <QAbstractButton>
#include <QColor>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace orv::ui {
class BlurPanel;
class ModalLayer;
}  // namespace orv::ui

namespace orv {

class ThemeProvider;

// A soft halo of colour around an invisible circle of diameter size centred at
// center (a circle with no fill and one shadow: blur 0.9 × size, spread 0.1 × size).
void paintGlowOrb(QPainter& p, QPointF center, const QColor& color, qreal size);

enum class AuthIcon { Mail, Lock, Eye, EyeOff, Google, Person };
void paintAuthIcon(QPainter& p, AuthIcon icon, const QRectF& box, const QColor& color);

// The dark page (#08080F) of both screens: the welcome panel beside a
// 480-wide column from a width of 900, the column alone below. The column
// shows two glow orbs (accent and secondary colour) behind a scrolling,
// centred content at most 440 wide. Follows the theme's accent.
class AuthPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWideFrom = 900;
  static constexpr int kColumnWidth = 480;
  static constexpr int kContentMaxWidth = 440;

  AuthPage(ThemeProvider& theme, const QString& welcomeSubtitle, QWidget* parent = nullptr);

  QColor accent() const { return accent_; }
  QColor secondary() const { return secondary_; }
  // The column: the backdrop of frosted cards and the parent of a top strip.
  QWidget* column() const { return column_; }
  // The scrolling content of the column (add the screen's widgets here).
  QVBoxLayout* content() const { return content_; }
  // A widget placed above the scrolling content at the top of the column.
  void setTopStrip(QWidget* strip);
  bool isWide() const { return wide_; }
  int sidePadding() const;

 Q_SIGNALS:
  void accentChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void applyAccent();
  void placeChildren();
  ThemeProvider& theme_;
  QColor accent_;
  QColor secondary_;
  QWidget* welcome_;
  QWidget* column_;
  QScrollArea* scroll_;
  QWidget* inner_;
  QVBoxLayout* content_;
  QWidget* topStrip_ = nullptr;
  bool wide_ = false;
};

// The left half of wide windows: logo and name, the headline, the subtitle and
// the four feature lines. It has no controls.
class WelcomePanel : public QWidget {
  Q_OBJECT
 public:
  WelcomePanel(const QString& subtitle, QWidget* parent = nullptr);
  void setColors(const QColor& accent, const QColor& secondary);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor accent_;
  QColor secondary_;
};

// A single-line field with an icon, a borderless input whose hint is the
// label, and an optional trailing control.
class AuthInputRow : public QWidget {
  Q_OBJECT
 public:
  AuthInputRow(const QString& label, AuthIcon icon, bool obscure, QWidget* parent = nullptr);
  QLineEdit* edit() const { return edit_; }
  void setTrailing(QWidget* trailing);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  AuthIcon icon_;
  QLineEdit* edit_;
};

// The eye button of a password row: toggles between hidden and shown text.
class ObscureToggle : public QAbstractButton {
  Q_OBJECT
 public:
  explicit ObscureToggle(QLineEdit* edit, QWidget* parent = nullptr);
  bool obscured() const;
  QSize sizeHint() const override { return {36, 36}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLineEdit* edit_;
};

// Frosted rounded card (blur 16) holding rows separated by thin lines.
class GlassFieldCard : public QWidget {
  Q_OBJECT
 public:
  GlassFieldCard(QWidget* backdrop, QWidget* parent = nullptr);
  void addRow(QWidget* row);

 private:
  ui::BlurPanel* panel_;
  QVBoxLayout* rows_;
};

// The card of both screens: "Email" (Enter moves to the password) and
// "Password" (hidden, with the eye button; Enter runs onSubmit).
struct CredentialCard {
  GlassFieldCard* card = nullptr;
  QLineEdit* email = nullptr;
  QLineEdit* password = nullptr;
};
CredentialCard makeCredentialCard(QWidget* backdrop, QWidget* parent, std::function<void()> onSubmit);
// The spinner in the accent colour that takes the form's place while busy.
QWidget* makeBusySpinner(QWidget* parent, const QColor& accent);

// 54 high, radius 16, a diagonal gradient from the colour to 75 % of it, a soft
// shadow of the colour, the label in bold white.
class AuthGradientButton : public QAbstractButton {
  Q_OBJECT
 public:
  AuthGradientButton(const QString& label, QWidget* parent = nullptr);
  void setColor(const QColor& color);
  QSize sizeHint() const override { return {200, 54 + 2 * kShadow}; }

 protected:
  static constexpr int kShadow = 10;
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_{0x60A5FA};
};

// 52 high, white, radius 16, the Google mark and "Continue with Google".
class GoogleSignInButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit GoogleSignInButton(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {200, 52}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Two thin lines with "or" between them.
class OrDivider : public QWidget {
  Q_OBJECT
 public:
  explicit OrDivider(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {200, 24}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A centred line of plain text followed by a bold link in the accent colour;
// the whole line is one button.
class AuthLinkLine : public QAbstractButton {
  Q_OBJECT
 public:
  AuthLinkLine(const QString& lead, const QString& link, QWidget* parent = nullptr);
  void setColor(const QColor& color);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString lead_;
  QString link_;
  QColor color_{0x60A5FA};
};

class AuthHeader;

// The page of both screens: the header, then the form (the e-mail and
// password card at its top; the screen adds the rest below it), which a
// spinner in the accent colour replaces while an operation runs.
class CredentialPage : public AuthPage {
  Q_OBJECT
 public:
  struct Header {
    bool logo;  // the logo, else the account tile
    QString title;
    QString subtitle;
  };
  CredentialPage(ThemeProvider& theme, const QString& welcomeSubtitle, const Header& header, QWidget* parent = nullptr);

  bool isLoading() const { return loading_; }
  QLineEdit* emailEdit() const { return email_; }
  QLineEdit* passwordEdit() const { return password_; }

 protected:
  // Enter in the password row.
  virtual void submit() = 0;
  QVBoxLayout* formLayout() const { return formLayout_; }
  QWidget* form() const { return form_; }
  AuthHeader* header() const { return header_; }
  // Both rows trimmed (the password too); none when either is empty.
  std::optional<std::pair<QString, QString>> credentials() const;

  struct BusyResult {
    bool shown = false;            // the page is still on screen
    std::exception_ptr failure;    // what the operation threw
  };
  // Runs op with the spinner in the form's place; the form is back when it
  // ends (if the page is still shown).
  QCoro::Task<BusyResult> runBusy(std::function<QCoro::Task<void>()> op);

 private:
  void setLoading(bool loading);
  void recolour();
  bool loading_ = false;
  AuthHeader* header_;
  QWidget* form_;
  QVBoxLayout* formLayout_;
  QWidget* spinner_;
  QLineEdit* email_;
  QLineEdit* password_;
};

// Shows the message dialog for a failure of signing in, signing up or
// resetting a password (a tap outside closes it) and returns at once.
ui::ModalLayer* showAuthErrorDialog(QWidget* context, std::exception_ptr error, const QString& fallback = QString());
ui::ModalLayer* showAuthErrorDialog(QWidget* context, const QString& plainError, const QString& fallback = QString());

}  // namespace orv
