/*
 * Shows a join form for one room code and carries the join through. The constructor puts up a
 * spinner and starts prefillJoinForm, which awaits the provider, stores the answer in form_ and
 * has buildForm create the fields. submitJoinForm then reads those fields, has the passcode
 * checked, and either joins and swaps in the room's screen or files a request and closes. loading_
 * and submitting_ keep a submit from starting too early or twice. Both coroutines check a
 * ScreenGuard after an await before touching the screen again.
 */
#include "rooms/ui/JoinGroupScreen.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "account/ui/AuthWidgets.h"
#include "common/ui/Navigator.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Focus.h"
#include "common/ui/Fonts.h"
#include "common/ui/NetworkOrAssetImage.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/Widgets.h"
#include "rooms/RoomForms.h"
#include "rooms/ui/RoomFormWidgets.h"
#include "rooms/ui/RoomScreens.h"

namespace orv {

using ui::FlatButton;
using ui::TextBlock;

namespace {
// Paints a 24 px glyph centred in a 40 px square (8 + 24 + 8 = 40), so the icon brings its own
// margin and lines up wherever it is placed in the password field. A new QPixmap holds undefined
// pixels, which is why it is filled with transparency before painting.
QIcon joinAuthIcon(AuthIcon icon) {
  QPixmap pm(40, 40);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  paintAuthIcon(p, icon, QRectF(8, 8, 24, 24), QColor(255, 255, 255, 150));
  return QIcon(pm);
}

}  // namespace

JoinGroupScreen::JoinGroupScreen(RoomProvider& rooms, QString code, QWidget* parent, AppContext* app)
    : GradientPage(parent), rooms_(rooms), app_(app), code_(std::move(code)), spinner_(new ui::Spinner(this)),
      scroll_(ui::roomScrollArea(this)) {
  setObjectName(QStringLiteral("joinGroupScreen"));
  // Taken from code_, because the parameter was already moved from in the initialiser list.
  setProperty("roomCode", code_);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(16, 12, 16, 16);
  auto* bar = new QHBoxLayout;
  auto* back = ui::roomBackButton(this);
  back->setObjectName(QStringLiteral("joinGroupBack"));
  connect(back, &FlatButton::clicked, this, [this] {
    if (auto* nav = Navigator::of(this)) nav->popRouteOf(this);
  });
  bar->addWidget(back);
  bar->addSpacing(12);
  bar->addWidget(ui::roomText(QStringLiteral("Join Room"), 20, 800, this), 1, Qt::AlignVCenter);
  outer->addLayout(bar);
  outer->addSpacing(8);
  // The scroll area stays hidden until buildForm shows it. This must come before prefillJoinForm
  // is started below: a QCoro task runs at once up to its first suspension, so with an answer
  // already at hand the form could be built inside this constructor, and a later hide() would
  // cover it.
  scroll_->hide();
  outer->addWidget(scroll_, 1);
  outer->addWidget(spinner_, 1, Qt::AlignCenter);
  (void)prefillJoinForm();
}

JoinGroupScreen::~JoinGroupScreen() = default;

// Fills form_ and then builds the widgets from it, in that order, since buildForm reads nothing
// but form_ for its content. loading_ drops before loaded() goes out, so a slot on that signal can
// already submit.
QCoro::Task<void> JoinGroupScreen::prefillJoinForm() {
  ui::ScreenGuard guard(this);
  JoinForm form = co_await rooms_.prefillJoinForm(code_);  // reports its own failures
  // The user may have left during the await; from here on members may be touched only if the guard
  // still holds.
  if (!guard) co_return;
  form_ = std::move(form);
  loading_ = false;
  buildForm();
  Q_EMIT loaded();
}

// Runs once, after the prefill. It leaves password_ null for a room without a password and
// answers_ empty when no questions are shown; submitJoinForm relies on exactly that to know what
// to collect.
void JoinGroupScreen::buildForm() {
  spinner_->hide();
  // Created without a parent: the layout of holder adopts it at the end.
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("joinGroupForm"));
  content->setMaximumWidth(560);
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(4, 8, 8, 16);
  col->setSpacing(0);
  const QColor accent = ui::currentTheme().accent;

  // A code without a room shows joinRoom's refusal instead of an empty card.
  auto* card = new ui::RoomCard(content, 20);
  card->setObjectName(QStringLiteral("joinGroupRoomCard"));
  if (!form_.roomExists) {
    card->hide();
    auto* missing = ui::roomText(QStringLiteral("Room not found! Please check the 6-character code."), 15, 600, content, 190);
    missing->setObjectName(QStringLiteral("joinGroupNotFound"));
    col->addWidget(missing);
  }
  // The card is filled in even when there is no room. It then stays a hidden child of content that
  // never enters the column, so the code below needs no second branch.
  auto* cardCol = new QVBoxLayout(card);
  cardCol->setContentsMargins(20, 18, 20, 18);
  cardCol->setSpacing(8);
  if (!form_.category.isEmpty()) {
    auto* chip = new ui::RoomChip(form_.category.toUpper(), card);
    chip->setObjectName(QStringLiteral("joinGroupCategory"));
    chip->setSelected(true);
    chip->setAccent(accent);
    cardCol->addWidget(chip, 0, Qt::AlignLeft);
  }
  auto* nameRow = new QHBoxLayout;
  // Room names, descriptions and questions are other users' text: TextBlock draws them as plain text.
  auto* name = ui::roomText(form_.roomName, 26, 800, card);
  name->setObjectName(QStringLiteral("joinGroupRoomName"));
  nameRow->addWidget(name, 1);
  if (form_.hasPassword) {
    auto* lock = ui::roomText(QString::fromUtf8("🔒"), 20, 400, card);
    lock->setObjectName(QStringLiteral("joinGroupLock"));
    nameRow->addWidget(lock, 0, Qt::AlignTop);
  }
  cardCol->addLayout(nameRow);
  if (!form_.description.isEmpty()) {
    auto* description = ui::roomText(form_.description, 14, 400, card, 170);
    description->setObjectName(QStringLiteral("joinGroupDescription"));
    description->setLineHeight(1.4);
    cardCol->addWidget(description);
  }
  if (form_.roomExists) col->addWidget(card);

  if (form_.hasPassword) {
    col->addSpacing(20);
    col->addWidget(ui::roomText(QStringLiteral("Room Password"), 14, 700, content));
    col->addSpacing(8);
    password_ = new QLineEdit(content);
    password_->setObjectName(QStringLiteral("joinGroupPassword"));
    password_->setPlaceholderText(QStringLiteral("Enter room password"));
    password_->setEchoMode(QLineEdit::Password);
    password_->setStyleSheet(ui::roomFieldStyle());
    password_->addAction(joinAuthIcon(AuthIcon::Lock), QLineEdit::LeadingPosition);
    // The eye is a button inside the field's end, so that Tab reaches it
    // after the field and Enter or Space flips it (an action icon takes no focus).
    auto* eye = new QToolButton(password_);
    eye->setObjectName(QStringLiteral("joinGroupPasswordEye"));
    eye->setCursor(Qt::PointingHandCursor);
    eye->setIconSize(QSize(40, 40));
    eye->setAutoRaise(true);
    eye->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
    ui::makeKeyActivatable(eye);
    // A layout set on the line edit itself, with a stretch before the button, keeps the eye at the
    // right end at whatever width the field gets.
    auto* eyeRow = new QHBoxLayout(password_);
    eyeRow->setContentsMargins(0, 0, 6, 0);
    eyeRow->addStretch(1);
    eyeRow->addWidget(eye, 0, Qt::AlignVCenter);
    // Keeps typed text from running underneath the eye button.
    password_->setTextMargins(0, 0, 40, 0);
    // The icon shows the present state while the tooltip names what a press will do: a hidden
    // password has the EyeOff icon and "Show password".
    auto drawEye = [eye](bool hidden) {
      eye->setIcon(joinAuthIcon(hidden ? AuthIcon::EyeOff : AuthIcon::Eye));
      eye->setToolTip(hidden ? QStringLiteral("Show password") : QStringLiteral("Hide password"));
    };
    drawEye(true);
    // The value computed is the state after the press. The field starts in Password mode, so the
    // first press gives hidden = false, switches to Normal and draws the Eye icon; the second
    // finds Normal and hides the text again.
    connect(eye, &QToolButton::clicked, password_, [this, drawEye] {
      const bool hidden = password_->echoMode() == QLineEdit::Normal;
      password_->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
      drawEye(hidden);
    });
    connect(password_, &QLineEdit::returnPressed, this, [this] { (void)submitJoinForm(); });
    col->addWidget(password_);
    // Focus waits for the next turn of the event loop, because the field is not on screen yet: it
    // gets its place in the scroll area only at the end of this method. With password_ as the
    // context, the timer does nothing if the field is gone by then.
    QTimer::singleShot(0, password_, [pw = password_] { pw->setFocus(); });
  }

  col->addSpacing(20);
  col->addWidget(ui::roomText(QStringLiteral("Joining as"), 14, 700, content));
  col->addSpacing(8);
  auto* profile = new ui::RoomCard(content, 20);
  profile->setObjectName(QStringLiteral("joinGroupProfile"));
  auto* prow = new QHBoxLayout(profile);
  prow->setContentsMargins(14, 12, 14, 12);
  prow->setSpacing(14);
  // Placeholder and mascot take the same 64 x 52 box, so the text beside them starts at the same
  // place either way.
  if (form_.mascot.isEmpty()) {
    auto* placeholder = ui::roomText(QString::fromUtf8("🙂"), 30, 400, profile);
    placeholder->setFixedSize(64, 52);
    placeholder->setAlignment(Qt::AlignCenter);
    prow->addWidget(placeholder);
  } else {
    auto* mascot = new ui::NetworkOrAssetImage(form_.mascot, 64, 52, profile);
    mascot->setObjectName(QStringLiteral("joinGroupMascot"));
    mascot->setFixedSize(64, 52);
    prow->addWidget(mascot);
  }
  auto* who = new QVBoxLayout;
  who->setSpacing(2);
  // "Student" is for display only; joinRoom is given form_.nickname as it is, even when empty.
  auto* nickname = ui::roomText(form_.nickname.isEmpty() ? QStringLiteral("Student") : form_.nickname, 16, 700, profile);
  nickname->setObjectName(QStringLiteral("joinGroupNickname"));
  who->addWidget(nickname);
  who->addWidget(ui::roomText(QStringLiteral("Your profile"), 12, 400, profile, 140));
  prow->addLayout(who, 1);
  col->addWidget(profile);

  // An approval room without questions skips this section but still gets the "Submit Request"
  // button.
  if (form_.requiresApproval && !form_.questions.isEmpty()) {
    col->addSpacing(22);
    col->addWidget(ui::roomText(QStringLiteral("Signup Questions"), 17, 800, content));
    col->addSpacing(4);
    col->addWidget(ui::roomText(QStringLiteral("This room requires admin approval:"), 13, 400, content, 150));
    // answers_ grows in the order of form_.questions, so entry i answers question i. The object
    // names count from 1: index 0 is "joinGroupQuestion1" and "joinGroupAnswer1".
    for (int i = 0; i < form_.questions.size(); ++i) {
      col->addSpacing(14);
      auto* question = ui::roomText(form_.questions[i], 14, 600, content);
      question->setObjectName(QStringLiteral("joinGroupQuestion%1").arg(i + 1));
      col->addWidget(question);
      col->addSpacing(6);
      auto* answer = new QPlainTextEdit(content);
      answer->setObjectName(QStringLiteral("joinGroupAnswer%1").arg(i + 1));
      answer->setPlaceholderText(QString::fromUtf8("Your answer…"));
      answer->setStyleSheet(ui::roomFieldStyle());
      // Comes to 72 px; longer answers scroll inside the field.
      answer->setFixedHeight(2 * 22 + 28);
      answers_.append(answer);
      col->addWidget(answer);
    }
  }

  col->addSpacing(26);
  // setSubmitting puts this same label back after a failed attempt, so the two places must be
  // changed together.
  submit_ = new FlatButton(form_.requiresApproval ? QStringLiteral("Submit Request") : QStringLiteral("Join Room"), content);
  submit_->setObjectName(QStringLiteral("joinGroupSubmit"));
  submit_->setFill(accent);
  submit_->setTextColor(ui::currentTheme().onPrimary);
  submit_->setTextFont(ui::uiFont(16, 800));
  submit_->setCornerRadius(16);
  submit_->setPadding(16, 16);
  connect(submit_, &FlatButton::clicked, this, [this] { (void)submitJoinForm(); });
  ui::markFloating(submit_);  // messages sit above it
  col->addWidget(submit_);
  col->addStretch();

  auto* holder = new QWidget;
  auto* hl = new QHBoxLayout(holder);
  hl->setContentsMargins(0, 0, 0, 0);
  hl->addWidget(content, 1, Qt::AlignHCenter | Qt::AlignTop);
  // An aligned layout item is given its size hint instead of the full cell. This minimum stops the
  // form from shrinking to its texts, and with the maximum set above its width stays between 460
  // and 560 px.
  content->setMinimumWidth(460);
  ui::setRoomScrollContent(scroll_, holder);
  scroll_->show();
}

// Changes the flag and the label but does not disable the button; repeated presses are turned away
// by the check at the top of submitJoinForm.
void JoinGroupScreen::setSubmitting(bool submitting) {
  submitting_ = submitting;
  if (submit_)
    submit_->setText(submitting ? QString::fromUtf8("…")
                                : (form_.requiresApproval ? QStringLiteral("Submit Request") : QStringLiteral("Join Room")));
}

// Reached from the button, from Enter in the password field, and from outside as a public method.
// After success submitting_ stays true, since the screen is on its way out; a refused passcode or
// an exception resets it for another try.
QCoro::Task<void> JoinGroupScreen::submitJoinForm() {
  if (submitting_ || loading_) co_return;
  ui::ScreenGuard guard(this);
  const QString typed = password_ ? password_->text() : QString();
  QStringList answers;
  // Answers are checked before setSubmitting(true), so this early return has no busy state to
  // undo.
  if (form_.requiresApproval) {
    QStringList typedAnswers;
    for (QPlainTextEdit* a : answers_) typedAnswers.append(a->toPlainText());
    const auto trimmed = trimmedJoinAnswers(typedAnswers);
    if (!trimmed) {
      ui::roomSnack(this, QStringLiteral("Please answer all questions."));
      co_return;
    }
    answers = *trimmed;
  }
  // Set before the first await, so that a second press during the wait returns at once.
  setSubmitting(true);
  std::exception_ptr failure;
  // Each path through this block that does not throw ends in co_return, so the code after the
  // catch runs only with failure set.
  try {
    // The back end checks the passcode (only the room's admin reads its hash).
    const RoomProvider::PasscodeCheck check = co_await rooms_.provePasscode(code_, form_, typed);
    if (!guard) co_return;
    // The passcode is checked for both kinds of room and before anything is joined or requested.
    // The check also runs for a room without a password, with typed left empty.
    if (check != RoomProvider::PasscodeCheck::Opened) {
      ui::roomSnack(this, check == RoomProvider::PasscodeCheck::TooManyTries
                              ? QStringLiteral("Too many incorrect passwords. Please try again in an hour.")
                              : QStringLiteral("Incorrect password. Please try again."));
      setSubmitting(false);
      co_return;
    }
    if (!form_.requiresApproval) {
      JoinOptions options;
      options.nickname = form_.nickname;
      options.orvy = form_.mascot;
      co_await rooms_.joinRoom(code_, options);
      if (!guard) co_return;
      if (auto* nav = Navigator::of(this))
        nav->replaceTop(createStudyRoomScreen(rooms_, code_, app_), QStringLiteral("StudyRoomScreen"));
      co_return;
    }
    co_await rooms_.sendJoinRequest(code_, form_, answers);
    if (!guard) co_return;
    // Shown before the pop, because the snack takes this screen as its context.
    ui::roomSnack(this, QStringLiteral("Join request sent! Pending admin approval."));
    if (auto* nav = Navigator::of(this)) nav->popRouteOf(this);
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!guard) co_return;
  ui::roomSnack(this, QStringLiteral("Error: ") + roomErrorDescription(failure));
  setSubmitting(false);
}

}  // namespace orv
