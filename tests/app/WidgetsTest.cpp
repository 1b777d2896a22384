// The animated toolkit widgets: rolling digits, the wheel picker, tabs and the
// collapsing header; the flat button's icon.
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>

#include "common/ui/CollapsingHeader.h"
#include "common/ui/Fonts.h"
#include "common/ui/RollingCounter.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/TabBar.h"
#include "common/ui/WheelPicker.h"
#include "common/ui/Widgets.h"
#include "support/TestSupport.h"

using namespace orv;
using namespace orv::ui;

TEST(RollingCounter, ShowsAtLeastTwoDigitsAndRollsToTheNewValue) {
  RollingCounter c;
  c.resize(120, 60);
  c.show();
  EXPECT_EQ(c.text(), QStringLiteral("00"));
  c.setValue(7);
  EXPECT_EQ(c.text(), QStringLiteral("07"));
  EXPECT_TRUE(c.isRolling());
  EXPECT_TRUE(test::waitUntil([&] { return !c.isRolling(); }, 1000));
  c.setValue(123);
  EXPECT_EQ(c.text(), QStringLiteral("123"));
  c.setValue(-5);
  EXPECT_EQ(c.text(), QStringLiteral("00"));
}

TEST(WheelPicker, WheelNotchesMoveOneItemAndStopAtTheEnds) {
  WheelPicker picker;
  picker.setItems({QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30")});
  picker.resize(200, 220);
  picker.setCurrentIndex(1);
  QSignalSpy changed(&picker, &WheelPicker::currentIndexChanged);
  auto turn = [&](int angle) {
    QWheelEvent e(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&picker, &e);
  };
  turn(-120);  // down: the next item
  EXPECT_EQ(picker.currentIndex(), 2);
  turn(-120);
  EXPECT_EQ(picker.currentIndex(), 2);
  turn(60);
  EXPECT_EQ(picker.currentIndex(), 2) << "half a notch waits for the other half";
  turn(60);
  EXPECT_EQ(picker.currentIndex(), 1);
  EXPECT_EQ(changed.count(), 2);
}

TEST(TabView, ShowsOnePageAndDisposesTheOneLeft) {
  int made = 0;
  TabView view({QStringLiteral("DAILY"), QStringLiteral("WEEKLY")}, [&](int i) {
    ++made;
    auto* page = new QWidget;
    page->setObjectName(QString::number(i));
    return page;
  });
  ScreenGuard first(view.currentPage());
  view.tabBar()->setCurrentIndex(1);
  EXPECT_FALSE(first);
  EXPECT_EQ(view.currentPage()->objectName(), QStringLiteral("1"));
  view.tabBar()->setCurrentIndex(0);
  EXPECT_EQ(made, 3) << "a page is made afresh each time its tab is chosen";
}

TEST(CollapsingHeader, ShrinksWithTheScrollDownToThePinnedToolbar) {
  CollapsingHeaderView view(320);
  auto* body = new QWidget;
  body->setMinimumHeight(2000);
  view.setBody(body);
  view.resize(600, 500);
  view.show();
  test::processEvents();
  EXPECT_EQ(view.headerHeight(), 320);
  EXPECT_DOUBLE_EQ(view.collapse(), 0.0);
  view.scrollArea()->verticalScrollBar()->setValue(100);
  EXPECT_EQ(view.headerHeight(), 220);
  view.scrollArea()->verticalScrollBar()->setValue(900);
  EXPECT_EQ(view.headerHeight(), CollapsingHeaderView::kToolbarHeight);
  EXPECT_DOUBLE_EQ(view.collapse(), 1.0);
}

TEST(FlatButton, AnIconGoesBeforeTheTextAndTheTwoAreCentredTogether) {
  QPixmap square(18, 18);
  square.fill(Qt::red);
  auto redColumns = [](const QImage& img) {
    int first = -1, last = -1;
    for (int x = 0; x < img.width(); ++x)
      for (int y = 0; y < img.height(); ++y)
        if (img.pixelColor(x, y) == QColor(Qt::red)) {
          if (first < 0) first = x;
          last = x;
          break;
        }
    return std::pair{first, last};
  };
  FlatButton plain(QStringLiteral("Edit"));
  FlatButton withIcon(QStringLiteral("Edit"));
  withIcon.setIcon(QIcon(square));
  EXPECT_EQ(withIcon.sizeHint().width(), plain.sizeHint().width() + 18 + 8);
  for (FlatButton* b : {&plain, &withIcon}) {
    b->setFill(Qt::transparent);
    b->resize(240, 48);
  }
  QImage drawn(240, 48, QImage::Format_ARGB32);
  drawn.fill(Qt::black);
  withIcon.render(&drawn);
  const auto [first, last] = redColumns(drawn);
  EXPECT_EQ(last - first + 1, 18);
  const int textWidth = QFontMetrics(uiFont(16, 600)).horizontalAdvance(QStringLiteral("Edit"));
  EXPECT_NEAR(first, (240 - 18 - 8 - textWidth) / 2, 1);  // the icon, the gap and the text as one centred group
  drawn.fill(Qt::black);
  plain.render(&drawn);
  EXPECT_EQ(redColumns(drawn).first, -1);
}
