// The room screen's scene view: it paints the illustrated scene with its own
// motion, steps that motion at every ambient tick (the grid's particles only
// while the grid shows, behind the desk grid), and members' newer reactions
// rise from their seats, here and on the open screen of another member.
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QWindow>

#include "common/ui/Paint.h"
#include "common/ui/Navigator.h"
#include "common/ui/Overlay.h"
#include "common/ui/WindowSight.h"
#include "rooms/ScenePainterFixture.h"
#include "rooms/RoomWindowsFixture.h"
#include "rooms/ui/RoomScenePainter.h"
#include "rooms/ui/RoomSceneView.h"
#include "rooms/ui/StudyRoomScreen.h"

using namespace orv;
using namespace orv::test;
using cloud::Map;

namespace {

RoomParticipant sceneViewMember(const char* uid, std::optional<Map> reaction = std::nullopt) {
  RoomParticipant p;
  p.uid = QString::fromLatin1(uid);
  p.lastReaction = std::move(reaction);
  return p;
}

SeatView sceneViewSeat(const RoomParticipant& p) {
  SeatView seat;
  seat.uid = p.uid;
  seat.participant = p;
  return seat;
}

QImage sceneViewImage() {
  QImage img(900, 650, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  return img;
}

}  // namespace

// The view paints in bands of at most 64 rows and skips what lies outside a
// band: the frame is the scene painted in one go, pixel for pixel.
TEST(RoomSceneView, PaintsTheWorldsSceneWithItsOwnMotion) {
  for (const char* world : {"cyber_focus", "coffee_shop", "rainy_hostel"}) {
    SCOPED_TRACE(world);
    RoomSceneView view;
    view.resize(900, 650);
    view.setSceneTransform(QTransform());
    RoomSceneFrame frame;
    frame.worldId = QString::fromLatin1(world);
    frame.tint = QColor(0x28, 0x35, 0x93, 28);
    view.setFrame(frame);
    for (int i = 0; i < 5; ++i) view.setAmbient(0.1 * i);
    ASSERT_EQ(view.motion().sceneParticles.size(), size_t(sceneParticleTarget(frame.worldId)));

    QImage shown = sceneViewImage();
    view.render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
    RoomSceneInput input;
    input.worldId = frame.worldId;
    input.sceneParticles = &view.motion().sceneParticles;
    input.floatingReactions = &view.motion().floatingReactions;
    input.animationValue = view.frame().ambient;
    input.tint = frame.tint;
    QImage expected = sceneViewImage();
    QPainter p(&expected);
    paintRoomScene(p, input);
    p.end();
    EXPECT_EQ(shown, expected);
  }
}

// With the page's backdrop the view covers its whole rect (Qt then paints
// nothing behind it): the gradient around the scene, the scene over it.
TEST(RoomSceneView, PaintsThePagesBackdropAroundTheScene) {
  RoomSceneView view;
  view.resize(1000, 800);
  view.setSceneTransform(QTransform::fromTranslate(50, 75));
  view.setBackdrop(QColor(0x0F172A), QColor(0x020617));
  EXPECT_TRUE(view.testAttribute(Qt::WA_OpaquePaintEvent));
  view.setFrame(RoomSceneFrame{});
  QImage shown(view.size(), QImage::Format_ARGB32_Premultiplied);
  shown.fill(Qt::red);
  view.render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
  QImage expected(view.size(), QImage::Format_ARGB32_Premultiplied);
  QPainter p(&expected);
  p.fillRect(expected.rect(), ui::diagonalGradient(QRectF(expected.rect()), ui::evenStops({QColor(0x0F172A), QColor(0x020617)})));
  p.end();
  for (const QPoint at : {QPoint(0, 0), QPoint(999, 799), QPoint(20, 400), QPoint(980, 40)})
    EXPECT_EQ(shown.pixel(at), expected.pixel(at)) << at.x() << "," << at.y();
  EXPECT_NE(shown.pixel(500, 400), expected.pixel(500, 400));  // the scene
}

TEST(RoomSceneView, StepsAtEveryTickAndMovesTheGridParticlesOnlyWhileTheGridShows) {
  QWidget host;
  auto* view = new RoomSceneView(&host);
  auto* grid = new QScrollArea(&host);
  grid->resize(300, 200);
  view->attachGridBackdrop(grid);
  host.show();
  RoomSceneFrame frame;
  frame.worldId = QStringLiteral("rainy_hostel");
  frame.members = {sceneViewMember("ana", Map{{"timestamp", qint64(1'765'000'000'000)}, {"emoji", "👏"}})};
  view->setFrame(frame);
  ASSERT_EQ(view->motion().floatingReactions.size(), 1u);

  // The scene shows: its particles fill and move, the reaction ages, the grid stands still.
  view->setAmbient(0.01);
  EXPECT_EQ(view->motion().sceneParticles.size(), 80u);
  EXPECT_TRUE(view->motion().gridParticles.empty());
  const double age = view->motion().floatingReactions[0].age;
  EXPECT_GT(age, 0);

  // The grid shows: the grid's particles fill and are painted behind it; the
  // scene's keep moving and the reaction keeps ageing, unseen.
  view->hide();
  grid->show();
  view->setAmbient(0.02);
  EXPECT_EQ(view->motion().gridParticles.size(), 12u);
  EXPECT_GT(view->motion().floatingReactions[0].age, age);
  auto* backdrop = grid->viewport()->findChild<QWidget*>(QStringLiteral("roomGridParticles"));
  ASSERT_TRUE(backdrop);
  EXPECT_EQ(backdrop->size(), grid->viewport()->size());
  EXPECT_TRUE(backdrop->testAttribute(Qt::WA_TransparentForMouseEvents));
  QImage painted(backdrop->size(), QImage::Format_ARGB32_Premultiplied);
  painted.fill(Qt::transparent);
  backdrop->render(&painted, QPoint(), QRegion(), QWidget::DrawChildren);
  int lit = 0;
  for (int y = 0; y < painted.height(); ++y)
    for (int x = 0; x < painted.width(); ++x) lit += qAlpha(painted.pixel(x, y)) > 0;
  EXPECT_GT(lit, 0);
  // A reaction's life is the smallest n with n × 0.015 × speed ≥ 1: it is gone by 56 steps.
  for (int i = 0; i < 56; ++i) view->setAmbient(0.03);
  EXPECT_TRUE(view->motion().floatingReactions.empty());
}

TEST(RoomSceneView, ReactionsRiseFromTheMembersSeatOncePerTimestamp) {
  RoomSceneView view;
  const auto reaction = [](qint64 ts) { return Map{{"timestamp", ts}, {"emoji", "🎉"}}; };
  const qint64 at = 1'765'000'000'000;  // epoch milliseconds, as members' apps write them
  RoomSceneFrame frame;
  frame.members = {sceneViewMember("ana", reaction(at)), sceneViewMember("ben", reaction(at + 5)),
                   sceneViewMember("cal", reaction(at + 9)), sceneViewMember("dan")};
  // The own seat (ben) is seat 0 of the scene; cal has no seat.
  frame.seated = {sceneViewSeat(frame.members[1]), sceneViewSeat(frame.members[0]), sceneViewSeat(frame.members[3])};
  view.setFrame(frame);
  const auto& reactions = view.motion().floatingReactions;
  ASSERT_EQ(reactions.size(), 3u);
  EXPECT_EQ(reactions[0].origin, seatPositionFor(1));  // ana, in members' order
  EXPECT_EQ(reactions[1].origin, seatPositionFor(0));  // ben
  EXPECT_EQ(reactions[2].origin, kUnseatedReactionOrigin);  // cal
  EXPECT_EQ(reactions[0].emoji, QString::fromUtf8("🎉"));

  // Every refresh hands the same members again: nothing new until ana reacts again.
  view.setFrame(frame);
  EXPECT_EQ(reactions.size(), 3u);
  frame.members[0].lastReaction = reaction(at + 60'000);
  view.setFrame(frame);
  ASSERT_EQ(reactions.size(), 4u);
  EXPECT_EQ(reactions[3].origin, seatPositionFor(1));
}

// Each tick repaints only what moves (and a refresh only the seats): patching
// the last frame with that region gives the whole new frame.
TEST(RoomSceneView, RepaintingWhatMovedGivesTheWholeFrame) {
  const auto full = [](RoomSceneView& view) {
    QImage img(view.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    view.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
  };
  for (const char* world : {"coffee_shop", "hospital_duty", "rainy_hostel"}) {
    SCOPED_TRACE(world);
    QWidget host;
    host.resize(1000, 700);
    auto* view = new RoomSceneView(&host);
    view->resize(1000, 700);
    view->setSceneTransform(QTransform::fromTranslate(13.3, -20.6).scale(1.13, 1.13));
    host.show();
    RoomSceneFrame frame;
    frame.worldId = QString::fromLatin1(world);
    frame.tint = QColor(0x28, 0x35, 0x93, 28);
    frame.members = {sceneViewMember("ana", Map{{"timestamp", qint64(1'765'000'000'000)}, {"emoji", "👏"}}),
                     sceneViewMember("ben")};
    frame.seated = {sceneViewSeat(frame.members[1]), sceneViewSeat(frame.members[0])};
    frame.seated[0].isLive = true;  // ben is live, ana sleeps: her Zzz moves
    view->setFrame(frame);
    for (int i = 0; i < 20; ++i) view->setAmbient(0.001 * i);
    QImage shown = full(*view);
    for (int i = 0; i < 30; ++i) {
      if (i % 10 == 5) {
        frame.seated[1].todaySeconds += 1;  // a refresh: ana's time moves on
        view->setFrame(frame);
      } else {
        view->setAmbient(0.02 + 0.013 * i);
      }
      const QRegion region = view->lastRepaintRegion();
      ASSERT_FALSE(region.isEmpty());
      ASSERT_LT(region.boundingRect().width() * region.boundingRect().height(), 1000 * 700 + 1);
      QPainter clear(&shown);
      clear.setCompositionMode(QPainter::CompositionMode_Source);
      clear.setClipRegion(region);
      clear.fillRect(shown.rect(), Qt::transparent);
      clear.end();
      view->render(&shown, region.boundingRect().topLeft(), region, QWidget::DrawChildren);
      const QImage whole = full(*view);
      // Equal up to the rounding of the clipped blending paths (the reaction,
      // drawn between device pixels under the zoom, differs the most).
      int worst = 0;
      QPoint at;
      for (int y = 0; y < whole.height(); ++y) {
        for (int x = 0; x < whole.width(); ++x) {
          const QRgb a = shown.pixel(x, y), b = whole.pixel(x, y);
          const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
          if (d > worst) worst = d, at = QPoint(x, y);
        }
      }
      if (worst > 24) qWarning() << "worst" << worst << at << region.contains(at) << region;
      ASSERT_LE(worst, 24) << "frame " << i;
    }
  }
}

class RoomSceneScreenTest : public RoomWindowsFixture {};

TEST_F(RoomSceneScreenTest, AnotherMembersReactionRisesFromTheirSeatOnTheOpenScreen) {
  Member& ana = member("ana");
  seedRoom("ROOM31", ana, Map{{"environmentId", "sakura_night"}});
  Member& ben = member("ben");
  ASSERT_EQ(joinError(ben, "ROOM31"), "");
  auto* screen = new StudyRoomScreen(*ana, QStringLiteral("ROOM31"), nullptr);
  newWindow(new QWidget).navigator()->push(screen, "StudyRoomScreen", Navigator::Transition::None);
  RoomSceneView* scene = screen->sceneView();
  // The ambient animation steps the scene's particles in the room's world.
  ASSERT_TRUE(waitUntil([&] { return scene->motion().sceneParticles.size() == 35u; }, 10000));
  EXPECT_EQ(scene->motion().sceneParticles.front().color, QColor(0xFFC0CB));

  // ben reacts; ana's screen shows it rising from ben's seat (seat 1: ana's own is seat 0).
  const qint64 at = clock_->nowMs();
  asServer([&](cloud::DocumentStore& s) {
    await(s.setMerge(RoomPaths::participant(QStringLiteral("ROOM31"), QStringLiteral("ben")),
                     Map{{"lastReaction", Map{{"timestamp", at}, {"emoji", "👋"}}}}));
  });
  ASSERT_TRUE(waitUntil([&] { return !scene->motion().floatingReactions.empty(); }));
  EXPECT_EQ(scene->motion().floatingReactions[0].origin, seatPositionFor(1));
  EXPECT_EQ(scene->motion().floatingReactions[0].emoji, QString::fromUtf8("👋"));
  // It ages with the ticks and is gone within its life (at most 56 frames).
  ASSERT_TRUE(waitUntil([&] { return scene->motion().floatingReactions.empty(); }, 4000));

  // In the grid layout the grid particles move behind the desks.
  screen->setShowScene(false);
  ASSERT_TRUE(waitUntil([&] { return scene->motion().gridParticles.size() == 6u; }));
  auto* backdrop = screen->findChild<QWidget*>(QStringLiteral("roomGridParticles"));
  ASSERT_TRUE(backdrop);
  EXPECT_TRUE(backdrop->isVisible());
}

namespace {

QImage sceneViewRender(QWidget& view) {
  QImage img(view.size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::red);
  view.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  return img;
}

RoomSceneFrame sceneViewBusyFrame(const char* world) {
  RoomSceneFrame frame;
  frame.worldId = QString::fromLatin1(world);
  frame.tint = QColor(0x28, 0x35, 0x93, 28);
  frame.members = {sceneViewMember("ana", Map{{"timestamp", qint64(1'765'000'000'000)}, {"emoji", "👏"}}),
                   sceneViewMember("ben"), sceneViewMember("cal")};
  frame.seated = {sceneViewSeat(frame.members[1]), sceneViewSeat(frame.members[0]), sceneViewSeat(frame.members[2])};
  frame.seated[0].isLive = true;  // ben studies; ana and cal sleep under their Zzz
  return frame;
}

// A view filling a window of 1000 × 760, with the page's opaque backdrop and
// the scene zoomed and panned off the pixel grid.
RoomSceneView* sceneViewInWindow(QWidget& window) {
  window.resize(1000, 760);
  auto* view = new RoomSceneView(&window);
  view->resize(window.size());
  view->setBackdrop(QColor(0x232526), QColor(0x414345));
  view->setSceneTransform(QTransform::fromTranslate(12.5, 40.25).scale(1.1, 1.1));
  return view;
}

}  // namespace

// With the page's opaque backdrop the view composes the backdrop and the
// scene's still layers once and paints only the layers above them where
// things move: the frame is the one every layer painted live gives (as the
// view painted before), in every world, zoomed and panned off the pixel grid.
TEST(RoomSceneView, TheComposedStillFramePaintsWhatEveryLayerPaintedLiveDoes) {
  for (const char* world : kScenePainterWorlds) {
    SCOPED_TRACE(world);
    RoomSceneView view;
    view.resize(1000, 760);
    view.setBackdrop(QColor(0x0F172A), QColor(0x020617));
    const QTransform fit = QTransform::fromTranslate(37.4, 21.7).scale(1.07, 1.07);
    view.setSceneTransform(fit);
    view.setFrame(sceneViewBusyFrame(world));
    for (int i = 0; i < 8; ++i) view.setAmbient(0.37 + 0.001 * i);
    const QImage composed = sceneViewRender(view);
    // A change of the transformation paints every layer live until two ticks have passed.
    view.setSceneTransform(QTransform());
    view.setSceneTransform(fit);
    const QImage live = sceneViewRender(view);
    int worst = 0, count = 0;
    QPoint at;
    for (int y = 0; y < live.height(); ++y)
      for (int x = 0; x < live.width(); ++x) {
        const QRgb a = composed.pixel(x, y), b = live.pixel(x, y);
        const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                                std::abs(qAlpha(a) - qAlpha(b))});
        if (d > worst) worst = d, at = QPoint(x, y);
        count += d > 0;
      }
    // Equal but for the rounding of a few blended pixels.
    EXPECT_LE(worst, 2) << at.x() << "," << at.y();
    EXPECT_LE(count, 100);
  }
}

// A tick repaints only what moved, also over the composed still frame: the
// patched last frame is the whole new frame, and what an opaque sheet covers
// is not repainted at all.
TEST(RoomSceneView, TicksOverTheComposedFrameRepaintOnlyWhatMovedAndNothingUnderAnOpaqueSheet) {
  QWidget window;
  RoomSceneView* view = sceneViewInWindow(window);
  window.show();
  RoomSceneFrame frame = sceneViewBusyFrame("rainy_hostel");
  view->setFrame(frame);
  for (int i = 0; i < 5; ++i) view->setAmbient(0.01 * i);
  QImage shown = sceneViewRender(*view);
  for (int i = 0; i < 12; ++i) {
    view->setAmbient(0.1 + 0.013 * i);
    const QRegion region = view->lastRepaintRegion();
    ASSERT_FALSE(region.isEmpty());
    QPainter patch(&shown);
    patch.setCompositionMode(QPainter::CompositionMode_Source);
    patch.setClipRegion(region);
    patch.drawImage(0, 0, sceneViewRender(*view));
    patch.end();
    ASSERT_EQ(shown, sceneViewRender(*view)) << "tick " << i;
  }

  auto* sheet = new QWidget;
  sheet->setAutoFillBackground(true);
  sheet->setMinimumHeight(400);
  ASSERT_TRUE(ui::showBottomSheet(view, sheet));
  ASSERT_TRUE(waitUntil([&] { return sheet->isVisible() && sheet->geometry().bottom() >= window.height() - 1; }));
  const QRect covered(view->mapFrom(&window, sheet->mapTo(&window, QPoint())), sheet->size());
  for (int i = 0; i < 5; ++i) {
    view->setAmbient(0.3 + 0.013 * i);
    EXPECT_FALSE(view->lastRepaintRegion().intersects(covered));
  }
  EXPECT_FALSE(view->lastRepaintRegion().isEmpty());  // the rain above the sheet still falls
}

namespace {
// A bar floating over the scene, its fill translucent.
class SceneViewGlassBar : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(255, 255, 255, 60)); }
};
}  // namespace

// The window's pixels, which the view composes straight where something
// moves and, under a dialog's or a sheet's settled barrier, with the barrier
// (the layer then leaves them be; what moves wholly under the sheet's opaque
// content is not composed), show what a rendering of the window (the view
// bare, the barrier over everything) shows, also where a translucent bar lies
// over the scene, tick after tick.
TEST(RoomSceneView, TheWindowShowsWhatItsRenderingShowsAlsoUnderADialogsBarrier) {
  enum class Layer { none, dialog, sheet };
  for (const char* world : {"rainy_hostel", "coffee_shop"}) {
    for (const Layer kind : {Layer::none, Layer::dialog, Layer::sheet}) {
      const bool dialog = kind != Layer::none;
      SCOPED_TRACE(std::string(world) + (kind == Layer::dialog ? " under a dialog" : kind == Layer::sheet ? " under a sheet" : ""));
      QWidget window;
      RoomSceneView* view = sceneViewInWindow(window);
      auto* bar = new SceneViewGlassBar(&window);
      bar->setGeometry(0, 0, 1000, 90);
      window.show();
      ASSERT_TRUE(waitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
      view->setFrame(sceneViewBusyFrame(world));
      for (int i = 0; i < 5; ++i) view->setAmbient(0.01 * i);
      if (dialog) {
        auto* panel = new QWidget;
        panel->setAutoFillBackground(true);
        if (kind == Layer::dialog)
          panel->setFixedSize(300, 200);
        else
          panel->setMinimumHeight(400);
        ui::ModalLayer* layer = kind == Layer::dialog ? ui::showDialog(view, panel) : ui::showBottomSheet(view, panel);
        ASSERT_TRUE(layer);
        ASSERT_TRUE(waitUntil([&] {
          return layer->barrierShown() == layer->options().barrierColor &&
                 (kind == Layer::dialog || panel->geometry().bottom() == window.height() - 1);
        }));
      }
      const auto shown = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
      };
      shown();
      for (int i = 0; i < 6; ++i) {
        view->setAmbient(0.2 + 0.013 * i);
        ASSERT_FALSE(view->lastRepaintRegion().isEmpty());
        const QImage onScreen = shown();
        const QImage rendered = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(onScreen.size(), rendered.size());
        ASSERT_EQ(onScreen, rendered) << "tick " << i;
      }
    }
  }
}

namespace {
// A page as the room screen is: its opaque backdrop gradient, the view (its
// rect the page's, hidden while the grid shows) and the grid over them.
class SceneViewGridPage : public QWidget {
 public:
  SceneViewGridPage() { setAttribute(Qt::WA_OpaquePaintEvent); }
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    ++paints;
    QPainter(this).fillRect(rect(), ui::diagonalGradient(QRectF(rect()), ui::evenStops({QColor(0x0F2027), QColor(0x2C5364)})));
  }
};
}  // namespace

// In the grid layout the particles' widget paints the page's backdrop under
// them itself: a tick repaints the particles' rects and neither the page nor
// the grid beneath, and the window shows what its rendering shows.
TEST(RoomSceneView, TheGridsParticlesRepaintOnlyThemselvesOverThePagesBackdrop) {
  SceneViewGridPage page;
  page.resize(800, 600);
  auto* view = new RoomSceneView(&page);
  view->setGeometry(page.rect());
  auto* grid = new QScrollArea(&page);
  grid->setFrameShape(QFrame::NoFrame);
  grid->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  grid->viewport()->setAutoFillBackground(false);
  auto* desks = new QWidget;
  desks->resize(800, 500);
  grid->setWidget(desks);
  desks->setAutoFillBackground(false);
  grid->setGeometry(page.rect());
  view->attachGridBackdrop(grid);
  view->setBackdrop(QColor(0x0F2027), QColor(0x2C5364));
  view->hide();
  page.show();
  ASSERT_TRUE(waitUntil([&] { return page.windowHandle() && page.windowHandle()->isExposed(); }));
  RoomSceneFrame frame;
  frame.worldId = QStringLiteral("rainy_hostel");
  view->setFrame(frame);
  const auto shown = [&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    return page.screen()->grabWindow(page.winId()).toImage().convertToFormat(QImage::Format_RGB32);
  };
  for (int i = 0; i < 3; ++i) view->setAmbient(0.01 * i);
  shown();
  for (int i = 0; i < 8; ++i) {
    view->setAmbient(0.2 + 0.013 * i);
    const QImage onScreen = shown();
    ASSERT_EQ(onScreen, page.grab().toImage().convertToFormat(QImage::Format_RGB32)) << "tick " << i;
  }
  ASSERT_EQ(view->motion().gridParticles.size(), 12u);
  const int paints = page.paints;
  for (int i = 0; i < 8; ++i) {
    view->setAmbient(0.4 + 0.013 * i);
    shown();
  }
  EXPECT_EQ(page.paints, paints);
}

// A desk card whose time moves on keeps the picture of the rest and paints
// what a card given that seat afresh paints, pixel for pixel.
TEST(RoomSceneView, ADeskCardWhoseTimeMovesOnShowsWhatAFreshCardShows) {
  RoomParticipant member = sceneViewMember("ana");
  member.name = QStringLiteral("Ana");
  member.roomSecondsElapsed = 7200;
  member.synapseScore = 1200;
  SeatView seat = sceneViewSeat(member);
  seat.displayName = member.name;
  seat.isLive = true;
  seat.todaySeconds = 59;
  const auto rendered = [](DeskCard& card) {
    QImage img(card.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    card.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
  };
  DeskCard card;
  card.resize(150, 192);
  card.setSeat(seat);
  const QImage first = rendered(card);
  for (const qint64 seconds : {60, 61, 3600}) {
    seat.todaySeconds = seconds;
    card.setSeat(seat);
    DeskCard fresh;
    fresh.resize(card.size());
    fresh.setSeat(seat);
    const QImage now = rendered(card);
    EXPECT_NE(now, first) << seconds;
    EXPECT_EQ(now, rendered(fresh)) << seconds;
  }
  seat.isLive = false;  // the rest changes too: painted afresh
  card.setSeat(seat);
  DeskCard fresh;
  fresh.resize(card.size());
  fresh.setSeat(seat);
  EXPECT_EQ(rendered(card), rendered(fresh));
}

// A minimised window paints nothing and its animation stands still; shown
// again, the 10-second cycle is where the clock has taken it meanwhile.
TEST_F(RoomSceneScreenTest, AMinimisedWindowStopsTheAnimationWhichTheClockMovesOnMeanwhile) {
  Member& ana = member("ana");
  seedRoom("ROOM32", ana);
  auto* screen = new StudyRoomScreen(*ana, QStringLiteral("ROOM32"), nullptr);
  MainWindow& window = newWindow(new QWidget);
  window.navigator()->push(screen, "StudyRoomScreen", Navigator::Transition::None);
  RoomSceneView* scene = screen->sceneView();
  ASSERT_TRUE(waitUntil([&] { return scene->motion().sceneParticles.size() == 35u; }, 10000));
  window.showMinimized();
  // The window system tells of the minimise when it gets to it (later on a busy machine):
  // wait until the scene has held still for a moment, then check that it stays so.
  const auto heldStill = [&] {
    const double now = scene->frame().ambient;
    waitUntil([] { return false; }, 150);
    return scene->frame().ambient == now;
  };
  ASSERT_TRUE(waitUntil(heldStill, 3000));
  const double before = scene->frame().ambient;
  const double x = scene->motion().sceneParticles.front().x;
  waitUntil([] { return false; }, 600);
  EXPECT_EQ(scene->frame().ambient, before);
  EXPECT_EQ(scene->motion().sceneParticles.front().x, x);  // no steps while unseen

  window.showNormal();
  ASSERT_TRUE(waitUntil([&] { return scene->frame().ambient != before; }));
  EXPECT_GT(std::fmod(scene->frame().ambient - before + 1, 1.0), 0.05);  // at least the 600 ms unseen

  // Wholly covered by other windows (as the X server tells): the same.
  ui::WindowSight* sight = ui::WindowSight::of(&window);
  sight->setCovered(true);
  ASSERT_TRUE(waitUntil(heldStill, 3000));
  const double covered = scene->frame().ambient;
  waitUntil([] { return false; }, 300);
  EXPECT_EQ(scene->frame().ambient, covered);
  sight->setCovered(false);
  EXPECT_TRUE(waitUntil([&] { return scene->frame().ambient != covered; }));
}

// A seat's picture keeps its tag's background and name while only its time
// moves on; the time painted over them is what a seat painted afresh shows,
// also where the time's width changes the tag's and after a zoom.
TEST(RoomSceneView, ASeatWhoseTimeMovesOnShowsWhatAFreshSeatShows) {
  RoomSceneView view;
  view.resize(1000, 760);
  view.setBackdrop(QColor(0x0F172A), QColor(0x020617));
  const QTransform fit = QTransform::fromTranslate(37.4, 21.7).scale(1.07, 1.07);
  view.setSceneTransform(fit);
  RoomSceneFrame frame = sceneViewBusyFrame("midnight_library");
  frame.seated[0].isMe = true;
  frame.seated[0].participant.name = frame.seated[0].participant.nickname = QStringLiteral("Al");  // the time is wider
  for (int i = 0; i < 3; ++i) view.setAmbient(0.2 + 0.001 * i);
  for (const qint64 seconds : {qint64(598), qint64(599), qint64(600), qint64(3599), qint64(3600), qint64(3601)}) {
    SCOPED_TRACE(seconds);
    frame.seated[0].todaySeconds = seconds;      // live, with a growing time
    frame.seated[1].todaySeconds = seconds / 2;  // asleep
    view.setFrame(frame);
    sceneViewRender(view);  // the seats' pictures made from the last ones
    // Painted live (the transformation just changed) without a tick between:
    // the same particles, the kept pictures.
    view.setSceneTransform(QTransform());
    view.setSceneTransform(fit);
    const QImage kept = sceneViewRender(view);
    // Every picture made afresh: at another scale, then at this one again.
    view.setSceneTransform(QTransform::fromScale(0.6, 0.6));
    sceneViewRender(view);
    view.setSceneTransform(fit);
    const QImage fresh = sceneViewRender(view);
    ASSERT_EQ(kept, fresh);
  }
}
