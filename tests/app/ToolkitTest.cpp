// The window toolkit: routes, overlays, the shared views and the helpers.
#include <QBuffer>
#include <QFileInfo>
#include <QPainter>
#include <QImageReader>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "common/Diagnostics.h"
#include "common/ui/Capture.h"
#include "common/ui/Fonts.h"
#include "common/ui/FrameCallbacks.h"
#include "common/ui/MaxWidthLayout.h"
#include "common/ui/MessageDialog.h"
#include "common/ui/Navigator.h"
#include "common/ui/NetworkOrAssetImage.h"
#include "common/ui/Overlay.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/SynapseCoinIcon.h"
#include "common/ui/Widgets.h"
#include "support/TestSupport.h"

using namespace orv;
using namespace orv::ui;

namespace {
// Provides a 1400x900 window filled by a navigator whose first route is root_. Positions in the
// tests are computed from that size. nav_ is a child of window_ and must not be deleted
// separately.
class ToolkitTest : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    window_ = std::make_unique<QWidget>();
    window_->resize(1400, 900);
    nav_ = new Navigator(window_.get());
    nav_->setGeometry(window_->rect());
    root_ = new QWidget;
    nav_->setRoot(root_, QStringLiteral("root"));
    window_->show();
    // Lets the show take effect before a test clicks, measures or starts a transition.
    test::processEvents();
  }
  void TearDown() override {
    // Destroys the widgets while what the base fixture set up, such as the test clock, is still
    // there; the base is torn down last.
    window_.reset();
    ProfileTest::TearDown();
  }
  std::unique_ptr<QWidget> window_;
  Navigator* nav_ = nullptr;
  QWidget* root_ = nullptr;
};
}  // namespace

TEST_F(ToolkitTest, RoutesArePushedAndPoppedAndPoppedOnesAreNoLongerShown) {
  auto* page = new QWidget;
  auto* inner = new QWidget(page);
  nav_->push(page, QStringLiteral("Page"));
  EXPECT_EQ(nav_->depth(), 2);
  EXPECT_EQ(Navigator::of(inner), nav_);
  // The guard watches a child and not the route's own page, to prove that popping a route reaches
  // the widgets nested in it.
  ScreenGuard guard(inner);
  EXPECT_TRUE(guard);
  QSignalSpy popped(nav_, &Navigator::routePopped);
  // Finds the route from a widget inside it. The result, 7, travels as the third argument of
  // routePopped.
  EXPECT_TRUE(nav_->popRouteOf(inner, 7));
  EXPECT_FALSE(guard) << "a child of a popped route is not shown any more";
  ASSERT_EQ(popped.count(), 1);
  EXPECT_EQ(popped.at(0).at(2).toInt(), 7);
  EXPECT_FALSE(nav_->pop()) << "the root stays";
  // A popped widget passes through two states: the guard turns false at once, while the pointer
  // becomes null later, when the object is deleted after the slide. Code that waits must test the
  // guard, not just the pointer.
  EXPECT_TRUE(test::waitUntil([&] { return guard.get() == nullptr; })) << "deleted after its transition";
}

TEST_F(ToolkitTest, APushedRouteTakesAllClicksFromTheMomentItShows) {
  auto* below = new QPushButton(QStringLiteral("Settings"), root_);
  below->setGeometry(1300, 10, 80, 40);  // where the new page's own top-right control will be
  below->show();
  QSignalSpy clickedBelow(below, &QPushButton::clicked);
  // The centre is in root_'s coordinates but is used below as a window position. That holds while
  // root_ lies at the window's origin.
  const QPoint at = below->geometry().center();
  // Clicks the native window and not the button, so that Qt's own hit test picks the receiver. A
  // click sent straight to the button would arrive even when another page covers it.
  auto click = [&] { QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, Qt::NoModifier, at); };

  // Pushed and still sliding in from the right edge: the page beneath is drawn but takes no click.
  auto* page = new QWidget;
  nav_->push(page, QStringLiteral("Deck"));
  click();
  EXPECT_EQ(clickedBelow.count(), 0) << "a click during the push transition reached the page below";
  // Ends the slide so that the second click tests the settled page, after the first tested it in
  // motion.
  nav_->finishTransitionsForTests();
  click();
  EXPECT_EQ(clickedBelow.count(), 0);

  // Popped: the page shown again takes clicks at once, while the other slides out.
  nav_->pop();
  click();
  EXPECT_EQ(clickedBelow.count(), 1);
}

TEST_F(ToolkitTest, BackClosesTheTopDialogBeforeItPopsARoute) {
  nav_->push(new QWidget);
  // With the dialog on the second route, the first back() closes the dialog and leaves the depth
  // at 2; the second pops the route and brings it to 1.
  auto* layer = showDialog(nav_->top(), new QWidget);
  ASSERT_TRUE(layer);
  QSignalSpy closed(layer, &ModalLayer::closed);
  EXPECT_TRUE(nav_->back());
  EXPECT_EQ(closed.count(), 1);
  EXPECT_EQ(nav_->depth(), 2);
  EXPECT_TRUE(nav_->back());
  EXPECT_EQ(nav_->depth(), 1);
}

TEST_F(ToolkitTest, MessageDialogIsAtMost400WideWithItsTextsAndOkCloses) {
  auto* layer = showMessageDialog(root_, QStringLiteral("Sign in failed"), QStringLiteral("Wrong password."));
  ASSERT_TRUE(layer);
  auto* dialog = qobject_cast<MessageDialog*>(layer->content());
  ASSERT_TRUE(dialog);
  test::processEvents();
  EXPECT_EQ(dialog->panelRect().width(), 400);  // on a 1400 px window
  EXPECT_EQ(dialog->title(), QStringLiteral("Sign in failed"));
  EXPECT_EQ(dialog->message(), QStringLiteral("Wrong password."));
  EXPECT_EQ(dialog->okButton()->text(), QStringLiteral("OK"));
  // The panel is a rectangle painted within the larger dialog widget, so its corner is mapped to
  // the window first. QRect::right() is the last pixel inside, hence the 1: a 400 px panel spans
  // 500 to 899, and 1400 - 1 - 899 = 500 matches the left margin.
  const QRect panelInWindow(dialog->mapTo(window_.get(), dialog->panelRect().topLeft()), dialog->panelRect().size());
  EXPECT_EQ(panelInWindow.left(), window_->width() - 1 - panelInWindow.right()) << "centred";

  // Narrow window: 24 px to each edge.
  window_->resize(360, 700);
  test::processEvents();
  // 360 - 2 x 24 = 312, which is below the cap of 400, so here the margins decide the width.
  EXPECT_EQ(dialog->panelRect().width(), 360 - 48);

  QSignalSpy closed(layer, &ModalLayer::closed);
  dialog->okButton()->click();
  // The layer closes within the click, with no events processed in between, and the dialog already
  // counts as unmounted.
  EXPECT_EQ(closed.count(), 1);
  EXPECT_FALSE(isMounted(dialog));

  // A screen that was closed while it waited opens nothing.
  auto* screen = new QWidget(root_);
  // Marks the screen as closed without deleting it, so the pointer stays valid for the two calls
  // below. Callers must be ready for null from both helpers.
  markDisposed(screen);
  EXPECT_EQ(showMessageDialog(screen, QStringLiteral("t"), QStringLiteral("m")), nullptr);
  EXPECT_EQ(showSnack(screen, QStringLiteral("m")), nullptr);
}

TEST_F(ToolkitTest, SnackMessageStaysFourSecondsAndANewOneReplacesIt) {
  SnackMessage* first = showSnack(root_, QStringLiteral("Saved"));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->text(), QStringLiteral("Saved"));
  QSignalSpy firstGone(first, &SnackMessage::dismissed);
  // Time comes from the fixture's clock and not from real waiting, so the limit can be tested
  // exactly: still there at 3999 ms, gone at 4000.
  clock_->advance(3999);
  EXPECT_EQ(firstGone.count(), 0);
  clock_->advance(1);
  EXPECT_EQ(firstGone.count(), 1);

  SnackMessage* a = showSnack(root_, QStringLiteral("A"));
  // The spy is attached before the second snack is shown, because the first is dismissed inside
  // that call.
  QSignalSpy aGone(a, &SnackMessage::dismissed);
  SnackMessage* b = showSnack(root_, QStringLiteral("B"));
  EXPECT_EQ(aGone.count(), 1);
  EXPECT_EQ(OverlayHost::find(root_)->snack(), b);
  EXPECT_LE(b->geometry().bottom(), window_->height());
}

TEST_F(ToolkitTest, SheetsAndDrawersSitAtTheirEdges) {
  auto* sheetContent = new QWidget;
  sheetContent->setFixedHeight(300);
  ModalLayer* sheet = showBottomSheet(root_, sheetContent);
  QSignalSpy sheetClosed(sheet, &ModalLayer::closed);
  // The sheet slides in, so its final place is polled for. A bottom edge at height - 1 is the
  // window's last pixel row.
  ASSERT_TRUE(test::waitUntil([&] { return sheetContent->geometry().bottom() == window_->height() - 1; }));
  // The content fixes just its height; the 640 px width is set by the sheet, even in a 1400 px
  // window.
  EXPECT_EQ(sheetContent->width(), 640);
  // The content can close the layer around it without holding a pointer to it. The value passed
  // here becomes the first argument of closed.
  closeEnclosingLayer(sheetContent, QStringLiteral("picked"));
  ASSERT_EQ(sheetClosed.count(), 1);
  EXPECT_EQ(sheetClosed.at(0).at(0).toString(), QStringLiteral("picked"));

  auto* drawerContent = new QWidget;
  openDrawer(root_, drawerContent, /*fromRight=*/true);
  // At rest the right edge is pixel 1399 of 1400, and the content is stretched to the full window
  // height.
  ASSERT_TRUE(test::waitUntil([&] { return drawerContent->geometry().right() == window_->width() - 1; }));
  EXPECT_EQ(drawerContent->height(), window_->height());
}

// The scheme test is case-sensitive. An accepted asset path starts with "assets/", has plain
// segments joined by single forward slashes, and gains the resource prefix ":/".
TEST(NetworkOrAssetImage, OnlyLowerCaseWebSchemesAndSafeAssetPathsResolve) {
  EXPECT_TRUE(isWebImageSource(QStringLiteral("https://cdn.example/a.png")));
  EXPECT_TRUE(isWebImageSource(QStringLiteral("http://cdn.example/a.png")));
  EXPECT_FALSE(isWebImageSource(QStringLiteral("HTTPS://cdn.example/a.png")));
  EXPECT_EQ(resolveAssetPath(QStringLiteral("assets/images/orvy_free.png")),
            QStringLiteral(":/assets/images/orvy_free.png"));
  for (const char* bad :
       {"/etc/passwd", "assets/../secret.png", "assets/./a.png", "assets//a.png", "file:///a.png", "qrc:/assets/a.png",
        ":/assets/a.png", "assets\\images\\a.png", "HTTPS://x/a.png", "images/a.png", ""})
    EXPECT_FALSE(resolveAssetPath(QString::fromLatin1(bad))) << bad;
}

namespace {
// Stands in for the network. load() notes the address and keeps the callback, so a test decides
// when and how a load ends. A later load overwrites the callback, so just the latest one can be
// completed.
struct FakeLoader final : ImageLoader {
  QStringList requested;
  std::function<void(const QImage&)> pending;
  bool accepts(const QUrl& url) const override { return url.host() == QLatin1String("storage.example"); }
  void load(const QUrl& url, QObject*, std::function<void(const QImage&)> done) override {
    requested << url.toString();
    pending = std::move(done);
  }
};
}  // namespace

TEST(NetworkOrAssetImage, LoadsWebImagesOnlyThroughTheLoaderAndShowsFailuresAsABox) {
  FakeLoader loader;
  // The loader is a local object registered process-wide. It has to be unregistered before this
  // test returns, or later images would call a destroyed object.
  ImageLoader::setInstance(&loader);
  NetworkOrAssetImage other(QStringLiteral("https://elsewhere.example/a.png"), 40, 40);
  // The host is refused by accepts(), so the image has failed as soon as it is constructed,
  // without a call to load().
  EXPECT_EQ(other.state(), NetworkOrAssetImage::State::Failed);
  EXPECT_TRUE(loader.requested.isEmpty()) << "another host never reaches the network";

  NetworkOrAssetImage web(QStringLiteral("https://storage.example/a.png"), 40, 40);
  EXPECT_EQ(web.state(), NetworkOrAssetImage::State::Loading);
  QImage img(10, 20, QImage::Format_ARGB32);
  img.fill(Qt::red);
  loader.pending(img);
  EXPECT_EQ(web.state(), NetworkOrAssetImage::State::Loaded);

  NetworkOrAssetImage failing(QStringLiteral("https://storage.example/b.png"), 40, 40);
  // A null image is how the loader reports a failure.
  loader.pending(QImage());
  EXPECT_EQ(failing.state(), NetworkOrAssetImage::State::Failed);

  NetworkOrAssetImage upper(QStringLiteral("HTTPS://storage.example/a.png"), 40, 40);
  EXPECT_EQ(upper.state(), NetworkOrAssetImage::State::Failed);
  // The two requests are a.png and b.png. The foreign host and the upper-case scheme were both
  // turned down before load().
  EXPECT_EQ(loader.requested.size(), 2);
  ImageLoader::setInstance(nullptr);

  // The picture is fitted inside the box with its aspect ratio kept.
  web.resize(40, 40);
  // The 10x20 picture is scaled by 2 to 20x40 and centred, covering columns 10 to 29. Column 20 is
  // therefore red, and column 2 lies in the transparent margin.
  const QImage shot = captureWidget(&web, QRect(), 1.0);
  EXPECT_EQ(shot.pixelColor(20, 20), QColor(Qt::red));
  EXPECT_EQ(shot.pixelColor(2, 20).alpha(), 0) << "10 x 20 fitted into 40 x 40 is 20 wide";
}

TEST(MaxWidthLayout, FullWidthBelowTheBreakpointElseCentredAndCapped) {
  QWidget host;
  auto* layout = new MaxWidthLayout(&host, 820);
  auto* child = new QWidget;
  layout->setChild(child);
  const std::pair<int, QRect> cases[] = {
      {719, QRect(0, 0, 719, 500)},
      {720, QRect(0, 0, 720, 500)},
      {1400, QRect(290, 0, 820, 500)},
  };
  // 719 and 720 both give the full width, since 720 is still under the cap of 820. At 1400 the
  // child is capped and centred: (1400 - 820) / 2 = 290.
  for (const auto& [width, want] : cases) EXPECT_EQ(layout->childRect(QRect(0, 0, width, 500)), want) << width;
}

TEST(TextScale, ClampedToTheSupportedRange) {
  EXPECT_DOUBLE_EQ(clampTextScale(2.0), 1.3);
  EXPECT_DOUBLE_EQ(clampTextScale(0.5), 0.9);
  EXPECT_DOUBLE_EQ(clampTextScale(1.1), 1.1);
  // Zero is not clamped up to 0.9 like other small values: it gives the neutral scale 1.0.
  EXPECT_DOUBLE_EQ(clampTextScale(0.0), 1.0);
  setTextScaleForTests(1.3);
  // 10 px x 1.3 = 13 px.
  EXPECT_EQ(uiFont(10).pixelSize(), 13);
  // The scale outlives this test, so it is given back before later tests build fonts.
  setTextScaleForTests(0);
}

TEST(FrameCallbacks, RunAfterTheNextFrameAndNotForAWidgetThatIsGone) {
  QWidget w;
  w.resize(100, 100);
  w.show();
  test::processEvents();
  int ran = 0;
  postFrame(&w, [&] { ++ran; });
  // The callback does not run inside postFrame() itself; it waits for the event loop.
  EXPECT_EQ(ran, 0);
  EXPECT_TRUE(test::waitUntil([&] { return ran == 1; }));
  auto* child = new QWidget(&w);
  postFrame(child, [&] { ++ran; });
  // Deletes the widget while its callback is still waiting. The count staying at 1 shows that the
  // callback was dropped with it.
  delete child;
  test::processEvents(5);
  EXPECT_EQ(ran, 1);
}

TEST(Capture, WritesTheRegionAsAPng) {
  QWidget w;
  w.resize(80, 60);
  w.setAutoFillBackground(true);
  QPalette p = w.palette();
  p.setColor(QPalette::Window, QColor(0x12, 0x34, 0x56));
  w.setPalette(p);
  // The region is given in widget pixels and the picture is twice as large: 30x20 becomes 60x40.
  const QByteArray png = captureWidgetPng(&w, QRect(10, 10, 30, 20), 2.0);
  QBuffer buf;
  buf.setData(png);
  QImageReader reader(&buf, "png");
  const QImage img = reader.read();
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(img.size(), QSize(60, 40));
  EXPECT_EQ(img.pixelColor(30, 20), QColor(0x12, 0x34, 0x56));
}

TEST(SynapseCoinIcon, IsSizeBySizeAndDrawsAFallbackWithoutTheAsset) {
  SynapseCoinIcon coin(18);
  EXPECT_EQ(coin.size(), QSize(18, 18));
  const QImage img = captureWidget(&coin, QRect(), 1.0);
  // Just the centre pixel's opacity is checked, not its colour, so the test does not depend on
  // which drawing is used.
  EXPECT_GT(img.pixelColor(9, 9).alpha(), 0);
}

// What start-up does: the faces asked for while held load on release, each
// font only its weight's file, and they draw what every face loaded draws.
TEST(Fonts, WhileLoadingByWeightOnlyTheWeightsAskedForLoadAndDrawAsAllFacesDo) {
  // Loaded faces are shared by the whole process. The exact file lists below make sense just when
  // this test starts with none.
  if (!loadedFontFiles().isEmpty()) GTEST_SKIP() << "faces loaded by an earlier test of this process";
  const auto names = [] {
    QStringList files = loadedFontFiles();
    for (QString& f : files) f = QFileInfo(f).completeBaseName();
    // Sorted, so the comparisons do not depend on the order in which files were loaded.
    files.sort();
    return files;
  };
  // Must come before the first font request: while families are held, requests are remembered but
  // load no file until the release.
  holdBundledFamilies();
  const QFont body = uiFont(14, 600);
  const QFont title = familyFont(QStringLiteral("Orbitron"), 26, 900);  // no 900: the 800 draws it
  EXPECT_TRUE(names().isEmpty());
  releaseBundledFamilies();
  EXPECT_EQ(names(), QStringList({QStringLiteral("inter-600"), QStringLiteral("orbitron-800")}));
  const QFont light = uiFont(12, 300);  // nothing lighter than 400
  // After the release a request loads its file at once. For 600 the distances are 200 to the 400
  // and 100 to the 700, so the 700 is loaded.
  const QFont mono = familyFont(QStringLiteral("Space Mono"), 12, 600);  // 400 and 700: the 700 is nearer
  EXPECT_EQ(names(), QStringList({QStringLiteral("inter-400"), QStringLiteral("inter-600"),
                                  QStringLiteral("orbitron-800"), QStringLiteral("space-mono-700")}));

  // Draws one line in each of the four fonts, with baselines 30, 64, 98 and 132, so that a
  // different face for one of them changes the picture.
  const auto draw = [&] {
    QImage img(360, 150, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    QPainter p(&img);
    p.setPen(Qt::white);
    int y = 30;
    for (const QFont& f : {body, title, light, mono}) {
      p.setFont(f);
      p.drawText(8, y, QStringLiteral("Focus 25:00 Aq"));
      y += 34;
    }
    return img;
  };
  // Has to be drawn before the remaining faces load. The equal picture afterwards shows that the
  // added faces do not change which one a font resolves to.
  const QImage byWeight = draw();
  loadBundledFonts();
  EXPECT_GT(loadedFontFiles().size(), 4);
  EXPECT_EQ(draw(), byWeight);
}

TEST(Fonts, TheFacesAreBuiltIntoTheBinaryAndAMissingFaceIsLogged) {
  // Wherever the binary runs from: the faces come with it.
  EXPECT_EQ(fontsDirectory(), QStringLiteral(":/fonts"));
  const QStringList families = loadBundledFonts();
  for (const char* family : {"Inter", "Orbitron"})
    EXPECT_TRUE(families.contains(QLatin1String(family)) || isFontFamilyAvailable(QLatin1String(family))) << family;
  // Starts capturing before the load, so that the line it logs is caught.
  DiagnosticsCapture lines;
  loadBundledFamily(QStringLiteral("No Such Face"));
  ASSERT_FALSE(lines.lines().isEmpty());
  EXPECT_TRUE(lines.lines().last().startsWith(QStringLiteral("Font face missing: No Such Face"))) << lines.lines().last().toStdString();
}
