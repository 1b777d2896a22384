// Overlays and the keyboard in the real window: snack messages neither block
// the controls beneath nor hide under a sheet, Esc and Alt+Left close the
// topmost layer before the page, the focused control shows a ring while the
// keyboard is in use, a closed dialog gives the focus back to the field the
// user typed in, and a form starts in its first field.
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "app/MainWindow.h"
#include "common/ui/AppTheme.h"
#include "common/ui/Focus.h"
#include "common/ui/MessageDialog.h"
#include "common/ui/Navigator.h"
#include "common/ui/Overlay.h"
#include "common/ui/RoomStyle.h"
#include "common/ui/Widgets.h"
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
