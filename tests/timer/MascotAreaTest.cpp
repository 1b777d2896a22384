#include "timer/ui/TimerMascotArea.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QPaintEvent>
#include <QPointer>
#include <qcoro/qcorotask.h>
#include <gtest/gtest.h>

#include "common/ui/AppContext.h"
#include "common/ui/NetworkOrAssetImage.h"
#include "common/ui/ThemeProvider.h"
#include "progression/MascotProvider.h"
#include "studylog/StudyDataProvider.h"
#include "support/TestSupport.h"
#include "timer/TimerProvider.h"
#include "timer/TimerScreenFixture.h"
#include "timer/ui/MascotDrawingCopy.h"
#include "timer/ui/MascotPicture.h"
#include "progression/ui/MascotAssets.h"

using namespace orv;

namespace {

using orv::test::s;

TEST(TimerStatusLine, TextsByRunningStateAndSeconds) {
  const struct {
    bool running;
    qint64 s;
    const char* want;
  } cases[] = {
      {true, 0, "Starting up... ✨"},       {true, 299, "Starting up... ✨"},   {true, 300, "In the zone 🎯"},
      {true, 1799, "In the zone 🎯"},       {true, 1800, "Locked in! 📚"},      {true, 3600, "Deep focus 🔥"},
      {true, 7200, "On fire! 🔥🔥"},        {true, 10799, "On fire! 🔥🔥"},     {true, 10800, "Unstoppable! 💫"},
      {false, 0, "Ready to grind? 💪"},     {false, 59, "0m done! Keep it up 🎯"},
      {false, 3599, "59m done! Keep it up 🎯"}, {false, 3600, "Great session! ✨"}, {false, 7199, "Great session! ✨"},
      {false, 7200, "Amazing work! 🔥"},    {false, 14399, "Amazing work! 🔥"},  {false, 14400, "Legendary session! 🏆"},
  };
  for (const auto& c : cases) EXPECT_EQ(timerStatusLine(c.s, c.running), s(c.want)) << c.running << " " << c.s;
}

TEST(TimerStatusLine, FadesAtStartStopAndEveryTenMinutes) {
  EXPECT_EQ(timerStatusKey(0, true), s("true-0"));
  EXPECT_EQ(timerStatusKey(599, false), s("false-0"));
  // The text change at 300 s falls inside the first step; 1800 s starts a new one.
  EXPECT_EQ(timerStatusKey(299, true), timerStatusKey(300, true));
  EXPECT_NE(timerStatusKey(1799, true), timerStatusKey(1800, true));
  EXPECT_NE(timerStatusKey(0, true), timerStatusKey(0, false));
}

TEST(MascotCardLook, RunningBobsWiderAndGlowsWithThePulse) {
  const MascotCardLook r0 = mascotCardLook(0, true), r1 = mascotCardLook(1, true);
  EXPECT_DOUBLE_EQ(r0.offsetY, -6);
  EXPECT_DOUBLE_EQ(r1.offsetY, 6);
  EXPECT_DOUBLE_EQ(r1.glowOpacity, 0.40);
  EXPECT_DOUBLE_EQ(r1.glowBlur, 60);
  EXPECT_DOUBLE_EQ(r1.glowSpread, 8);
  EXPECT_DOUBLE_EQ(r1.discTintOpacity, 0.28);
  const MascotCardLook s0 = mascotCardLook(0, false), s1 = mascotCardLook(1, false);
  EXPECT_DOUBLE_EQ(s0.offsetY, -2);
  EXPECT_DOUBLE_EQ(s1.offsetY, 2);
  EXPECT_DOUBLE_EQ(s1.glowOpacity, 0.08);
  EXPECT_DOUBLE_EQ(s1.glowBlur, 15);
}

// Serves only one host, answering with a picture or a failure.
class OneHostLoader final : public ui::ImageLoader {
 public:
  bool fail = false;
  QStringList asked;
  bool accepts(const QUrl& url) const override { return url.host() == s("storage.example.com"); }
  void load(const QUrl& url, QObject* context, std::function<void(const QImage&)> done) override {
    asked << url.toString();
    QImage img;
    if (!fail) {
      img = QImage(8, 8, QImage::Format_ARGB32);
      img.fill(Qt::red);
    }
    QMetaObject::invokeMethod(context, [done, img] { done(img); }, Qt::QueuedConnection);
  }
};

class MascotPictureTest : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    ui::ImageLoader::setInstance(&loader_);
  }
  void TearDown() override {
    ui::ImageLoader::setInstance(nullptr);
    ProfileTest::TearDown();
  }
  OneHostLoader loader_;
};

TEST_F(MascotPictureTest, OnlyAssetsAndTheStorageHostLoadOthersFallBack) {
  MascotPicture picture(QSize(170, 170));
  // Another host never reaches the network; a missing asset is skipped too.
  picture.setCandidates({s("https://tracker.example.net/pose.png"), s("assets/images/orvies/nobody/fire.png"),
                         s("assets/images/orvies/headphone_boy/normal.png"), s("assets/images/orvy_free.png")});
  EXPECT_EQ(picture.source(), s("assets/images/orvies/headphone_boy/normal.png"));
  EXPECT_FALSE(picture.image().isNull());
  EXPECT_TRUE(loader_.asked.isEmpty());

  picture.setCandidates({s("https://storage.example.com/fire.png"), s("assets/images/orvy_free.png")});
  ASSERT_TRUE(test::waitUntil([&] { return !picture.isLoading(); }));
  EXPECT_EQ(picture.source(), s("https://storage.example.com/fire.png"));

  // A failed download moves on to the next picture.
  loader_.fail = true;
  picture.setCandidates({s("https://storage.example.com/gone.png"), s("assets/images/orvy_free.png")});
  ASSERT_TRUE(test::waitUntil([&] { return !picture.isLoading(); }));
  EXPECT_EQ(picture.source(), s("assets/images/orvy_free.png"));

  // Nothing loadable at all: an empty picture, no crash.
  picture.setCandidates({s("javascript:alert(1)"), s("assets/nothing.png")});
  EXPECT_TRUE(picture.source().isEmpty());
  EXPECT_TRUE(picture.image().isNull());
}

// Every pose's copy made at build time for the card is the pixels the card
// would get from the full picture, and a size with no copy scales the full one.
TEST(MascotDrawingCopy, TheCardsPremadeCopiesAreTheFullPicturesScaled) {
  ensureImageResources();
  const QSize card(170, 170);
  EXPECT_EQ(premadeDrawingCopyPath(s("assets/images/orvy_free.png"), card),
            s(":/scaled/340x340/assets/images/orvy_free.png"));
  int compared = 0;
  QDirIterator it(s(":/assets/images"), {s("*.png")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString source = it.next().mid(2);  // "assets/images/..."
    if (!source.contains(s("/orvies/")) && !source.contains(s("/packs/")) && !source.endsWith(s("orvy_free.png")))
      continue;
    const QImage full = ui::loadAssetImage(source);
    ASSERT_FALSE(full.isNull()) << source.toStdString();
    const QImage want = mascotDrawingCopy(full, card);
    const QImage copy = premadeDrawingCopy(source, card);
    ASSERT_FALSE(copy.isNull()) << "no copy made for " << source.toStdString();
    EXPECT_EQ(copy.format(), want.format()) << source.toStdString();
    EXPECT_EQ(copy.size(), QSize(340, 340)) << source.toStdString();
    EXPECT_TRUE(copy == want) << source.toStdString();
    ++compared;
  }
  EXPECT_EQ(compared, 33);  // the five packs' poses and the fallback mascot

  // No copies for another size, nor for what is no bundled picture.
  EXPECT_TRUE(premadeDrawingCopy(s("assets/images/orvies/headphone_boy/fire.png"), QSize(160, 160)).isNull());
  EXPECT_TRUE(premadeDrawingCopy(s("assets/images/logo.png"), card).isNull());
  EXPECT_TRUE(premadeDrawingCopy(s("https://storage.example.com/fire.png"), card).isNull());
  EXPECT_TRUE(premadeDrawingCopyPath(s("assets/../etc/passwd"), card).isEmpty());
  MascotPicture focus(QSize(160, 160));
  focus.setCandidates({s("assets/images/orvies/headphone_boy/fire.png")});
  EXPECT_TRUE(focus.image() ==
              mascotDrawingCopy(ui::loadAssetImage(s("assets/images/orvies/headphone_boy/fire.png")), QSize(160, 160)));
}

// A picture let go of comes back from its copy with the same pixels and the
// same revision; one with no copy to read again (scaled at run time) is kept.
TEST(MascotDrawingCopy, APictureLetGoOfIsReadBackFromItsCopy) {
  ensureImageResources();
  const QString pose = s("assets/images/orvies/headphone_boy/fire.png");
  MascotPicture card(QSize(170, 170));
  card.setCandidates({pose});
  const QImage shown = card.image();
  const int revision = card.revision();
  card.releaseImage();
  EXPECT_EQ(card.revision(), revision);
  EXPECT_TRUE(card.image() == shown);
  EXPECT_EQ(card.image().format(), shown.format());

  MascotPicture focus(QSize(160, 160));
  focus.setCandidates({pose});
  const qint64 key = focus.image().cacheKey();
  focus.releaseImage();
  EXPECT_EQ(focus.image().cacheKey(), key);

  card.setCandidates({s("assets/images/orvies/headphone_boy/sleeping.png"), pose});
  EXPECT_NE(card.revision(), revision);
}

// The stored pixels the copies are kept as: both 8-bit ARGB formats come
// back as they were, and bytes that are not such pixels read as no picture.
TEST(MascotDrawingCopy, StoredPixelsComeBackExactlyAndBadBytesAsNoPicture) {
  for (const QImage::Format format : {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied}) {
    QImage img(7, 5, format);
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        reinterpret_cast<quint32*>(img.scanLine(y))[x] = quint32(0x80000000u | (y << 16) | (x << 8) | (x * y));
    const QImage back = fromStoredPixels(storedPixels(img));
    EXPECT_EQ(back.format(), format);
    EXPECT_TRUE(back == img);
  }
  const QByteArray good = storedPixels(QImage(4, 3, QImage::Format_ARGB32));
  QByteArray wrongMagic = good;
  wrongMagic[0] = 'X';
  QByteArray badFormat = good;
  badFormat[12] = char(QImage::Format_RGB888);
  QByteArray zeroWidth = good;
  zeroWidth[4] = 0;
  const struct {
    const char* what;
    QByteArray bytes;
  } bad[] = {{"empty", {}},
             {"a header alone, short", good.left(10)},
             {"one byte short", good.chopped(1)},
             {"one byte over", good + QByteArray(1, '\0')},
             {"another magic", wrongMagic},
             {"a format of other pixels", badFormat},
             {"no width", zeroWidth}};
  for (const auto& b : bad) EXPECT_TRUE(fromStoredPixels(b.bytes).isNull()) << b.what;
  EXPECT_TRUE(storedPixels(QImage(3, 3, QImage::Format_RGB888)).isEmpty());
}

class MascotAreaTest : public test::TimerScreenTest {};

// The card's picture size is one the build made copies for: its pose is read
// from that copy, the same pixels as the full picture scaled.
TEST_F(MascotAreaTest, TheCardDrawsThePremadeCopyOfItsPose) {
  TimerMascotArea area(*context_);
  const MascotPicture& picture = area.picture();
  ASSERT_FALSE(picture.source().isEmpty());
  const QImage copy = premadeDrawingCopy(picture.source(), picture.targetSize());
  ASSERT_FALSE(copy.isNull());
  EXPECT_TRUE(picture.image() == copy);
  EXPECT_TRUE(picture.image() == mascotDrawingCopy(ui::loadAssetImage(picture.source()), picture.targetSize()));
}

TEST_F(MascotAreaTest, PoseAndPictureFollowTheRunAndTheLastStop) {
  TimerMascotArea area(*context_);
  const QString boy = s("assets/images/orvies/headphone_boy/");
  const QDateTime now = clock_->now();
  const struct {
    bool running;
    qint64 elapsed;
    std::optional<qint64> stoppedSecondsAgo;
    OrvyPose pose;
    const char* image;
  } cases[] = {
      {false, 0, std::nullopt, OrvyPose::sleeping, "sleeping.png"},
      {false, 0, 120, OrvyPose::phone, "phone.png"},
      {false, 0, 3600, OrvyPose::sleeping, "sleeping.png"},
      // The default pack has no studying picture: its normal one shows.
      {true, 60, std::nullopt, OrvyPose::studying, "normal.png"},
      {true, 7200, std::nullopt, OrvyPose::fire, "fire.png"},
      {true, 10800, std::nullopt, OrvyPose::exhausted, "exhausted.png"},
  };
  for (const auto& c : cases) {
    area.setLastStopTime(c.stoppedSecondsAgo ? std::optional<QDateTime>(now.addSecs(-*c.stoppedSecondsAgo))
                                             : std::nullopt);
    setRun(c.running, c.elapsed);
    EXPECT_EQ(area.pose(), c.pose) << c.elapsed;
    EXPECT_EQ(area.picture().source(), boy + s(c.image)) << c.elapsed;
    EXPECT_EQ(area.statusText(), timerStatusLine(c.elapsed, c.running));
  }
}

TEST_F(MascotAreaTest, TintIsTheActiveSubjectsColourElseTheAccent) {
  TimerMascotArea area(*context_);
  EXPECT_EQ(area.tint(), context_->theme().currentAccent().color);
  StudyDataProvider& data = context_->studyData();
  const QString id = QCoro::waitFor(data.addSubject(s("Physics"), 0xFF26C6DA));
  data.setActiveSubject(id);
  EXPECT_EQ(area.tint(), QColor::fromRgba(0xFF26C6DA));
}

TEST_F(MascotAreaTest, BuddySlotSitsAtTheBottomRightAndFollowsTheBob) {
  TimerMascotArea area(*context_);
  area.resize(area.sizeHint());
  EXPECT_EQ(area.buddyPanel(), nullptr);
  auto* panel = new QWidget;
  panel->resize(100, 60);
  area.setBuddyPanel(panel);
  area.setPulse(0.5);  // stopped: no bob at the middle of the pulse
  const QRect box = area.areaRect().toRect();
  EXPECT_EQ(box.size(), QSize(360, 210));
  EXPECT_EQ(panel->parentWidget(), &area);
  EXPECT_EQ(panel->geometry().bottomRight(), box.bottomRight());
  area.setPulse(1.0);  // +2 down, times 0.8
  EXPECT_EQ(panel->y(), box.bottom() + 1 - 60 + 1);
  // A smaller box (the page gives the card a square) scales the card down to fit.
  area.resize(300, 300);
  area.setPulse(0.5);
  EXPECT_DOUBLE_EQ(area.contentScale(), 300.0 / 360);
  EXPECT_TRUE(QRectF(area.rect()).contains(area.areaRect()));
  EXPECT_EQ(panel->geometry().right(), int(area.areaRect().right()) - 1);  // still at the corner
  QPointer<QWidget> gone(panel);
  area.setBuddyPanel(nullptr);
  EXPECT_EQ(area.buddyPanel(), nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(gone.isNull());
}

// Records the regions painted on a widget.
class PaintSpy final : public QObject {
 public:
  QList<QRegion> painted;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) painted << static_cast<QPaintEvent*>(e)->region();
    return false;
  }
};

TEST_F(MascotAreaTest, AStoppedCardRepaintsOnlyWhenItMovesAWholePixel) {
  TimerMascotArea area(*context_);
  area.resize(area.sizeHint());
  area.show();
  PaintSpy spy;
  area.installEventFilter(&spy);
  const auto settle = [] {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  };
  settle();
  spy.painted.clear();
  // Sixteen steps of the pulse move the stopped card 4 px: at most five places.
  for (int step = 0; step <= 16; ++step) {
    area.setPulse(step / 16.0);
    settle();
  }
  EXPECT_GE(spy.painted.size(), 4);
  EXPECT_LE(spy.painted.size(), 5);
  // Only the card's square is repainted, not the whole widget.
  for (const QRegion& r : spy.painted) EXPECT_LT(r.boundingRect().width(), area.width() * 2 / 3);
}

}  // namespace
