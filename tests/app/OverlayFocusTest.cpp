// Overlays and the keyboard in the real window: snack messages neither block
// the controls beneath nor hide under a sheet, Esc and Alt+Left close the
// topmost layer before the page, the focused control shows a ring while the
// keyboard is in use, a closed dialog gives the focus back to the field the
// user typed in, and a form starts in its first field.
#include <QDir>
#include <QLabel>
#include <QAction>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include "app/MainWindow.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Focus.h"
#include "common/ui/MessageDialog.h"
#include "common/ui/Navigator.h"
#include "common/ui/Overlay.h"
#include "common/ui/RoomStyle.h"
#include "common/ui/Widgets.h"
#include "support/FocusChain.h"
#include "support/TestSupport.h"
#include "ScreenshotDir.h"

using namespace orv;
using namespace orv::ui;

namespace {

// A page with a text field and a button at the bottom centre, where a snack shows.
class FormPage : public QWidget {
 public:
  FormPage() {
    setObjectName(QStringLiteral("formPage"));
    auto* v = new QVBoxLayout(this);
    field = new QLineEdit(this);
    field->setObjectName(QStringLiteral("formField"));
    other = new QPushButton(QStringLiteral("Other"), this);
    other->setObjectName(QStringLiteral("otherButton"));
    v->addWidget(field);
    v->addWidget(other);
    v->addStretch(1);
    bottom = new QPushButton(QStringLiteral("Start"), this);
    bottom->setObjectName(QStringLiteral("bottomButton"));
    bottom->setFixedSize(200, 60);
    v->addWidget(bottom, 0, Qt::AlignHCenter);
    v->setContentsMargins(20, 20, 20, 20);
  }
  QLineEdit* field;
  QPushButton* other;
  QPushButton* bottom;
};

class OverlayFocusTest : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    ui::applyAppTheme(defaultRoomStyle(), defaultRoomStyle().accents[0]);  // the app's dark palette
    window_ = std::make_unique<MainWindow>();
    window_->resize(900, 700);
    window_->setRootView(new QWidget);
    window_->show();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    page_ = new FormPage;
    nav()->push(page_, QStringLiteral("Form"), Navigator::Transition::None);
    test::processEvents();
  }
  void TearDown() override {
    window_.reset();
    ProfileTest::TearDown();
  }
  Navigator* nav() const { return window_->navigator(); }
  QWidget* focused() const { return QApplication::focusWidget(); }
  void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(focused() ? focused() : window_.get(), Qt::Key(k), mods);
    test::processEvents();
  }

  std::unique_ptr<MainWindow> window_;
  FormPage* page_ = nullptr;
};

// A page's message goes when another page covers it; the window's messages
// and a closing page's own message stay.
TEST_F(OverlayFocusTest, APagesSnackGoesWhenAnotherPageCoversIt) {
  const auto dismissedOnPush = [&](QWidget* context, bool thenPop) {
    QPointer<SnackMessage> snack = showSnack(context, QStringLiteral("Give your room a name first."));
    EXPECT_TRUE(snack);
    bool gone = false;
    QObject::connect(snack, &SnackMessage::dismissed, window_.get(), [&gone] { gone = true; });
    if (thenPop) {
      nav()->pop();
    } else {
      nav()->push(new QWidget, QStringLiteral("Next"), Navigator::Transition::None);
    }
    nav()->finishTransitionsForTests();
    test::processEvents();
    return gone;
  };
  EXPECT_TRUE(dismissedOnPush(page_->field, false)) << "a control of the covered page";
  EXPECT_FALSE(dismissedOnPush(window_.get(), false)) << "the window's";
  auto* closing = new FormPage;
  nav()->push(closing, QStringLiteral("Closing"), Navigator::Transition::None);
  nav()->finishTransitionsForTests();
  EXPECT_FALSE(dismissedOnPush(closing->field, true)) << "a page's own message as it closes";
}

// The walk counts what only a mouse can use: a field's trailing icon (a
// password's eye) and a widget that takes a press and its drag (a swipe card);
// the field's clear button and a panel that only swallows presses are none.
class SwipeOnly : public QWidget {
 public:
  using QWidget::QWidget;
 protected:
  void mousePressEvent(QMouseEvent*) override {}
  void mouseMoveEvent(QMouseEvent*) override {}
};
class PressSwallower : public QWidget {
 public:
  using QWidget::QWidget;
 protected:
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
};

TEST_F(OverlayFocusTest, TheWalkFindsTheControlsOnlyAMouseCanUse) {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("mousePage"));
  auto* col = new QVBoxLayout(page);
  auto* password = new QLineEdit(page);
  password->setObjectName(QStringLiteral("passwordField"));
  password->setClearButtonEnabled(true);
  password->setText(QStringLiteral("secret"));  // the clear button shows
  QAction* eye = password->addAction(QIcon(QStringLiteral(":/qt-project.org/styles/commonstyle/images/up-16.png")),
                                     QLineEdit::TrailingPosition);
  eye->setObjectName(QStringLiteral("eyeAction"));
  eye->setToolTip(QStringLiteral("Show"));
  col->addWidget(password);
  auto* card = new SwipeOnly(page);
  card->setObjectName(QStringLiteral("swipeCard"));
  card->setFixedHeight(60);
  col->addWidget(card);
  auto* panel = new PressSwallower(page);
  panel->setObjectName(QStringLiteral("sheetPanel"));
  panel->setFixedHeight(60);
  col->addWidget(panel);
  nav()->push(page, QStringLiteral("Mouse"), Navigator::Transition::None);
  nav()->finishTransitionsForTests();
  test::processEvents();
  const QStringList unreachable = test::walkFocusChain(page).unreachable;
  EXPECT_EQ(unreachable.size(), 2) << unreachable.join("; ").toStdString();
  EXPECT_TRUE(unreachable.contains(QStringLiteral("swipeCard (takes the mouse)"))) << unreachable.join("; ").toStdString();
  EXPECT_EQ(unreachable.filter(QStringLiteral("(Show)")).size(), 1) << unreachable.join("; ").toStdString();
  // The same page once both take Tab: nothing left.
  card->setFocusPolicy(Qt::StrongFocus);
  password->removeAction(eye);
  auto* eyeButton = new QPushButton(QStringLiteral("Show"), page);
  col->addWidget(eyeButton);
  test::processEvents();
  EXPECT_EQ(test::walkFocusChain(page).unreachable.join("; ").toStdString(), "");
}

}  // namespace

TEST_F(OverlayFocusTest, ASnackLetsClicksThroughToTheControlBeneath) {
  SnackMessage* snack = showSnack(page_, QStringLiteral("Session Logged"), 3000);
  ASSERT_TRUE(snack);
  const QPoint centre = page_->bottom->mapTo(window_.get(), page_->bottom->rect().center());
  ASSERT_TRUE(snack->geometry().contains(centre)) << "the snack covers the button";
  test::saveScreenshotIfAsked(window_.get(), "snack-over-button");
  QSignalSpy clicked(page_->bottom, &QPushButton::clicked);
  QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, Qt::NoModifier, centre);
  test::processEvents();
  EXPECT_EQ(clicked.count(), 1);
}

TEST_F(OverlayFocusTest, ASnackIsDrawnAboveAnOpenSheetAndDrawer) {
  for (bool drawer : {false, true}) {
    SCOPED_TRACE(drawer ? "drawer" : "sheet");
    auto* content = new QLabel(drawer ? QStringLiteral("Drawer") : QStringLiteral("Share sheet"));
    content->setAlignment(Qt::AlignCenter);
    content->setAutoFillBackground(true);
    content->setMinimumSize(320, 500);
    ModalLayer* layer = drawer ? openDrawer(page_, content) : showBottomSheet(page_, content);
    ASSERT_TRUE(layer);
    SnackMessage* snack = showSnack(layer->content(), QStringLiteral("Saved to Downloads!"));
    ASSERT_TRUE(snack);
    test::saveScreenshotIfAsked(window_.get(), drawer ? "snack-over-drawer" : "snack-over-sheet");
    const QObjectList order = window_->children();
    EXPECT_GT(order.indexOf(snack), order.indexOf(OverlayHost::find(window_.get())));
    // A layer opened while the snack shows does not cover it either.
    ModalLayer* dialog = showMessageDialog(layer->content(), QStringLiteral("Title"), QStringLiteral("Text"));
    const QObjectList after = window_->children();
    EXPECT_GT(after.indexOf(snack), after.indexOf(OverlayHost::find(window_.get())));
    dialog->close();
    layer->close();
    test::processEvents();
  }
}

TEST_F(OverlayFocusTest, EscAndAltLeftCloseTheTopmostLayerFirstThenThePage) {
  for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::AltModifier)}) {
    const int k = mods == Qt::NoModifier ? Qt::Key_Escape : Qt::Key_Left;
    SCOPED_TRACE(k == Qt::Key_Escape ? "Esc" : "Alt+Left");
    if (nav()->depth() == 1) {
      page_ = new FormPage;
      nav()->push(page_, QStringLiteral("Form"), Navigator::Transition::None);
    }
    ModalLayer* sheet = showBottomSheet(page_, new QWidget);
    ASSERT_TRUE(sheet);
    QSignalSpy closed(sheet, &ModalLayer::closed);
    page_->field->setFocus();  // the focus left on the page beneath (as after sharing)
    key(k, mods);
    EXPECT_EQ(closed.count(), 1) << "the sheet closes first";
    EXPECT_EQ(nav()->depth(), 2);
    // With the focus in a text field of the page, the page closes.
    page_->field->setFocus();
    key(k, mods);
    nav()->finishTransitionsForTests();
    EXPECT_EQ(nav()->depth(), 1);
  }
}

TEST_F(OverlayFocusTest, TheFocusedControlShowsARingWhileTheKeyboardIsInUse) {
  page_->field->setFocus(Qt::MouseFocusReason);
  key(Qt::Key_Tab);
  ASSERT_EQ(focused(), page_->other);
  QWidget* ring = focusRing(window_.get());
  ASSERT_TRUE(ring);
  EXPECT_TRUE(ring->isVisible());
  const QRect control(page_->other->mapTo(window_.get(), QPoint(0, 0)), page_->other->size());
  EXPECT_TRUE(ring->geometry().contains(control));
  EXPECT_GT(ring->geometry().width(), control.width());
  test::saveScreenshotIfAsked(window_.get(), "focus-ring");
  // The ring is drawn above a dialog's control too.
  ModalLayer* dialog = showMessageDialog(page_, QStringLiteral("Title"), QStringLiteral("Text"));
  key(Qt::Key_Tab);
  const QObjectList order = window_->children();
  EXPECT_GT(order.indexOf(ring), order.indexOf(OverlayHost::find(window_.get())));
  dialog->close();
  test::processEvents();
  // A mouse click ends keyboard use: no ring.
  QTest::mouseClick(page_->field, Qt::LeftButton);
  test::processEvents();
  EXPECT_FALSE(ring->isVisible());
}

TEST_F(OverlayFocusTest, AClosedDialogReturnsTheFocusToTheFieldTheUserTypedIn) {
  page_->field->setFocus();
  QTest::keyClicks(page_->field, QStringLiteral("ab"));
  // Busy forms hide their fields: the focus moves on to another control meanwhile.
  page_->other->setFocus();
  ModalLayer* dialog = showMessageDialog(page_, QStringLiteral("Oops!"), QStringLiteral("Please fill all fields"));
  ASSERT_TRUE(dialog);
  EXPECT_EQ(ModalLayer::of(focused()), dialog);
  key(Qt::Key_Escape);
  test::processEvents();
  EXPECT_EQ(focused(), page_->field);
  QTest::keyClicks(focused(), QStringLiteral("c"));
  EXPECT_EQ(page_->field->text(), QStringLiteral("abc")) << "typing goes on in the field";
}

TEST_F(OverlayFocusTest, APushedFormStartsInItsFirstField) {
  auto* form = new FormPage;
  nav()->push(form, QStringLiteral("Second"));
  test::processEvents();
  EXPECT_EQ(focused(), form->field);
  // A dialog with a text field starts in it.
  auto* panel = new QWidget;
  auto* v = new QVBoxLayout(panel);
  auto* button = new QPushButton(QStringLiteral("Cancel"), panel);
  auto* name = new QLineEdit(panel);
  v->addWidget(button);
  v->addWidget(name);
  ASSERT_TRUE(showDialog(form, panel));
  test::processEvents();
  EXPECT_EQ(focused(), name);
}

TEST_F(OverlayFocusTest, ASnackSitsAboveAFloatingBottomButtonAndTabClearsIt) {
  // The page's bottom button marked as floating: messages go above it.
  markFloating(page_->bottom);
  SnackMessage* snack = showSnack(page_, QStringLiteral("Give your room a name first."));
  ASSERT_TRUE(snack);
  const QRect button(page_->bottom->mapTo(window_.get(), QPoint(0, 0)), page_->bottom->size());
  EXPECT_FALSE(snack->geometry().intersects(button));
  EXPECT_LT(snack->geometry().bottom(), button.top());
  snack->dismiss();

  // A scrolled list under a floating button: a control Tab reaches is moved out from under it.
  auto* page = new QWidget;
  auto* area = new QScrollArea(page);
  area->setGeometry(0, 0, 900, 700);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  QList<QPushButton*> rows;
  for (int i = 0; i < 30; ++i) column->addWidget(rows.emplace_back(new QPushButton(QStringLiteral("Row %1").arg(i))));
  column->addSpacing(160);  // the room the page leaves at its end
  area->setWidget(content);
  area->setWidgetResizable(true);
  auto* fab = new QPushButton(QStringLiteral("Join with Room Code"), page);
  fab->setGeometry(300, 700 - 160, 300, 52);
  markFloating(fab);
  nav()->push(page, QStringLiteral("List"), Navigator::Transition::None);
  nav()->finishTransitionsForTests();
  test::processEvents();
  rows[0]->setFocus(Qt::TabFocusReason);
  for (int i = 1; i < 30; ++i) {
    key(Qt::Key_Tab);
    ASSERT_EQ(focused(), rows[i]);
    const QRect r(rows[i]->mapTo(window_.get(), QPoint(0, 0)), rows[i]->size());
    EXPECT_FALSE(r.intersects(floatingRects(page).value(0))) << "row " << i;
  }
}

TEST_F(OverlayFocusTest, TabLeavesAMultiLineFieldAndCtrlTabTypesATab) {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  auto* notes = new QPlainTextEdit(page);
  auto* rich = new QTextEdit(page);
  auto* after = new QPushButton(QStringLiteral("Submit Request"), page);
  column->addWidget(notes);
  column->addWidget(rich);
  column->addWidget(after);
  nav()->push(page, QStringLiteral("Answers"), Navigator::Transition::None);
  nav()->finishTransitionsForTests();
  test::processEvents();
  notes->setFocus();
  QTest::keyClicks(notes, QStringLiteral("ab"));
  key(Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(notes->toPlainText(), QStringLiteral("ab\t"));
  key(Qt::Key_Tab);
  EXPECT_EQ(focused(), rich);
  key(Qt::Key_Tab);
  EXPECT_EQ(focused(), after);
  key(Qt::Key_Tab, Qt::ShiftModifier);
  key(Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(focused(), notes);
  EXPECT_EQ(notes->toPlainText(), QStringLiteral("ab\t"));
}

TEST_F(OverlayFocusTest, TheRingFollowsAFieldWhoseRowMovesAndTabStaysInADialog) {
  // The field's row is moved (the chat's input row grows upwards), the field itself is not.
  auto* page = new QWidget;
  auto* row = new QWidget(page);
  row->setGeometry(20, 500, 400, 60);
  auto* field = new QLineEdit(row);
  field->setGeometry(10, 10, 300, 40);
  nav()->push(page, QStringLiteral("Chat"), Navigator::Transition::None);
  nav()->finishTransitionsForTests();
  test::processEvents();
  field->setFocus(Qt::TabFocusReason);
  key(Qt::Key_Shift);
  row->setGeometry(20, 420, 400, 140);
  test::processEvents();
  QWidget* ring = focusRing(window_.get());
  ASSERT_TRUE(ring && ring->isVisible());
  EXPECT_TRUE(ring->geometry().contains(QRect(field->mapTo(window_.get(), QPoint(0, 0)), field->size())));

  // A dialog's Tab goes round its own controls, never to the page beneath.
  auto* panel = new QWidget;
  auto* column = new QVBoxLayout(panel);
  auto* one = new QPushButton(QStringLiteral("Cancel"), panel);
  auto* two = new QPushButton(QStringLiteral("Join"), panel);
  column->addWidget(one);
  column->addWidget(two);
  ASSERT_TRUE(showDialog(page, panel));
  test::processEvents();
  one->setFocus(Qt::TabFocusReason);
  key(Qt::Key_Tab);
  EXPECT_EQ(focused(), two);
  key(Qt::Key_Tab);
  EXPECT_EQ(focused(), one);
  key(Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(focused(), two);
}

TEST_F(OverlayFocusTest, APaintedControlMadeKeyActivatableTakesTabAndEnterOrSpace) {
  auto* chip = new QWidget(page_);
  chip->setGeometry(300, 20, 80, 36);
  chip->show();
  int pressed = 0;
  makeKeyActivatable(chip, [&] { ++pressed; });
  page_->other->setFocus(Qt::TabFocusReason);
  for (int i = 0; i < 4 && focused() != chip; ++i) key(Qt::Key_Tab);
  ASSERT_EQ(focused(), chip);
  key(Qt::Key_Space);
  key(Qt::Key_Return);
  key(Qt::Key_Enter);
  key(Qt::Key_Space, Qt::ControlModifier);
  EXPECT_EQ(pressed, 3);
}
