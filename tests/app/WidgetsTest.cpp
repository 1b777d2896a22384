// The animated toolkit widgets: rolling digits, the wheel picker, tabs and the
// collapsing header; the paint cache of buttons and texts.
#include <QEnterEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>

#include "common/ui/CollapsingHeader.h"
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
  // text() gives the new value at once, padded to two digits, while the digits on screen are still
  // rolling. Code that needs the finished picture must check isRolling().
  EXPECT_EQ(c.text(), QStringLiteral("07"));
  EXPECT_TRUE(c.isRolling());
  EXPECT_TRUE(test::waitUntil([&] { return !c.isRolling(); }, 1000));
  c.setValue(123);
  EXPECT_EQ(c.text(), QStringLiteral("123"));
  // Negative values are shown as zero.
  c.setValue(-5);
  EXPECT_EQ(c.text(), QStringLiteral("00"));
}

TEST(WheelPicker, WheelNotchesMoveOneItemAndStopAtTheEnds) {
  WheelPicker picker;
  picker.setItems({QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30")});
  picker.resize(200, 220);
  picker.setCurrentIndex(1);
  // The spy starts after the initial index is set, so that first choice is not counted.
  QSignalSpy changed(&picker, &WheelPicker::currentIndexChanged);
  // Angles are in Qt's wheel units, where 120 is one notch and a negative value turns towards the
  // user. sendEvent() delivers at once, so the index can be read straight after.
  auto turn = [&](int angle) {
    QWheelEvent e(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&picker, &e);
  };
  turn(-120);  // down: the next item
  EXPECT_EQ(picker.currentIndex(), 2);
  // The last item is already selected, so this notch neither wraps round nor emits a change.
  turn(-120);
  EXPECT_EQ(picker.currentIndex(), 2);
  turn(60);
  EXPECT_EQ(picker.currentIndex(), 2) << "half a notch waits for the other half";
  turn(60);
  EXPECT_EQ(picker.currentIndex(), 1);
  // The two changes are 1 to 2 and 2 to 1. The notch at the end and the first half notch emitted
  // nothing.
  EXPECT_EQ(changed.count(), 2);
}

TEST(TabView, ShowsOnePageAndDisposesTheOneLeft) {
  int made = 0;
  // The view calls this factory once for the first tab during construction and again at each
  // switch, so two switches give three pages.
  TabView view({QStringLiteral("DAILY"), QStringLiteral("WEEKLY")}, [&](int i) {
    ++made;
    auto* page = new QWidget;
    page->setObjectName(QString::number(i));
    return page;
  });
  ScreenGuard first(view.currentPage());
  view.tabBar()->setCurrentIndex(1);
  // The page left behind is disposed within the switch and not merely hidden, so state kept in its
  // widgets does not survive a change of tab.
  EXPECT_FALSE(first);
  EXPECT_EQ(view.currentPage()->objectName(), QStringLiteral("1"));
  view.tabBar()->setCurrentIndex(0);
  EXPECT_EQ(made, 3) << "a page is made afresh each time its tab is chosen";
}

TEST(CollapsingHeader, ShrinksWithTheScrollDownToThePinnedToolbar) {
  CollapsingHeaderView view(320);
  auto* body = new QWidget;
  // Tall enough in a 500 px view for the scroll bar to reach the values set below.
  body->setMinimumHeight(2000);
  view.setBody(body);
  view.resize(600, 500);
  view.show();
  test::processEvents();
  EXPECT_EQ(view.headerHeight(), 320);
  EXPECT_DOUBLE_EQ(view.collapse(), 0.0);
  view.scrollArea()->verticalScrollBar()->setValue(100);
  // The header loses one pixel for each pixel scrolled: 320 - 100 = 220. At 900 that would be
  // negative, so the height stops at the toolbar and collapse() reads 1.
  EXPECT_EQ(view.headerHeight(), 220);
  view.scrollArea()->verticalScrollBar()->setValue(900);
  EXPECT_EQ(view.headerHeight(), CollapsingHeaderView::kToolbarHeight);
  EXPECT_DOUBLE_EQ(view.collapse(), 1.0);
}

namespace {
// A host with a patterned, partly translucent backdrop: a cached widget's
// picture is blended over it as the live paint is.
class PaintCacheHost : public QWidget {
 public:
  PaintCacheHost() { resize(220, 140); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // A diagonal gradient gives neighbouring places different colours, so a cached picture that is
    // shifted or blended with the wrong alpha shows up as a difference.
    QLinearGradient g(0, 0, width(), height());
    g.setColorAt(0, QColor(20, 40, 200));
    g.setColorAt(1, QColor(230, 120, 20, 160));
    p.fillRect(rect(), g);
  }
};

int paintCacheDifference(const QImage& a, const QImage& b) {
  // 256 is more than any channel can differ, so images of unequal size fail whatever the
  // tolerance.
  if (a.size() != b.size()) return 256;
  int worst = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb pa = a.pixel(x, y), pb = b.pixel(x, y);
      // Keeps the single largest channel difference and not an average, so one wrong pixel is
      // enough to fail.
      worst = std::max({worst, std::abs(qRed(pa) - qRed(pb)), std::abs(qGreen(pa) - qGreen(pb)),
                        std::abs(qBlue(pa) - qBlue(pb)), std::abs(qAlpha(pa) - qAlpha(pb))});
    }
  return worst;
}
}  // namespace

// Bars over a moving scene copy their buttons and labels from a picture made
// at each change: the copy looks as the live paint does (within rounding of
// the blend), and no change leaves a stale picture behind.
TEST(PaintCache, CachedButtonsAndTextsLookAsLiveOnesThroughEveryChange) {
  PaintCacheHost liveHost, cachedHost;
  auto* liveButton = new FlatButton(QString::fromUtf8("📋 ABC123"), &liveHost);
  auto* cachedButton = new FlatButton(QString::fromUtf8("📋 ABC123"), &cachedHost);
  auto* liveText = new TextBlock(QStringLiteral("0 active studying"), &liveHost);
  auto* cachedText = new TextBlock(QStringLiteral("0 active studying"), &cachedHost);
  // Turned on once the cached host has its children. The live host is left out and serves as the
  // reference.
  cachePaintsWithin(&cachedHost);
  ASSERT_TRUE(cachedButton->paintCache().enabled() && cachedText->paintCache().enabled());
  ASSERT_FALSE(liveButton->paintCache().enabled());
  // Both pairs get identical geometry and style, which leaves the cache as the one difference
  // between the hosts.
  for (auto [button, text] : {std::pair{liveButton, liveText}, std::pair{cachedButton, cachedText}}) {
    button->setGeometry(10, 10, 150, 44);
    button->setFill(QColor(0, 0, 0, 153));
    button->setBorder(QColor(255, 193, 7, 115), 1);
    text->setGeometry(10, 70, 200, 40);
    // Elided text depends on the width, so the later shrink from 200 to 60 px changes the words
    // drawn as well as the size.
    text->setElide(true);
  }
  const auto same = [&](const char* step) {
    // Grabbing paints both hosts in their present state, which makes the cached side refresh its
    // picture if the last change made it out of date.
    const QImage live = liveHost.grab().toImage(), cached = cachedHost.grab().toImage();
    EXPECT_LE(paintCacheDifference(live, cached), 2) << step;
    // Checked after the grab. Without it, a button that had quietly gone back to live painting
    // would pass the comparison.
    EXPECT_TRUE(cachedButton->paintCache().holdsPixmap()) << step;
  };
  liveHost.show();
  cachedHost.show();
  same("first paint");
  const std::vector<std::pair<const char*, std::function<void(FlatButton*, TextBlock*)>>> changes = {
      {"text", [](FlatButton* b, TextBlock* t) { b->setText(QString::fromUtf8("💬")); t->setText("●  2 active"); }},
      {"colours", [](FlatButton* b, TextBlock* t) { b->setTextColor(QColor(0x69F0AE)); t->setColor(Qt::yellow); }},
      {"fill and border", [](FlatButton* b, TextBlock*) { b->setFill(Qt::red); b->setBorder(Qt::white, 2); }},
      {"font", [](FlatButton* b, TextBlock* t) { b->setTextFont(QFont(b->font().family(), 20)); t->setTextFont(b->font()); }},
      {"size", [](FlatButton* b, TextBlock* t) { b->resize(90, 40); t->resize(60, 40); }},
      {"hover", [](FlatButton* b, TextBlock*) {
         // The enter event is sent by hand, so the hover look does not depend on where the real
         // pointer is. The point (5, 5) lies inside the button at its reduced 90x40 size.
         QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
         QCoreApplication::sendEvent(b, &enter);
       }},
  };
  // The steps build on each other: each change is applied to both pairs on top of the earlier
  // ones, then compared, so a failure names the step that left an old picture.
  for (const auto& [step, change] : changes) {
    change(liveButton, liveText);
    change(cachedButton, cachedText);
    same(step);
  }
}
