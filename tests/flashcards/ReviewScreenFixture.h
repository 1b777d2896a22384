/*
 * Gives each test a shown 900 by 800 navigator with a blank root page, over the store from
 * RecallTest. Seed the deck before pushing a ReviewScreen, which is given no deck and works on the
 * one the provider has loaded. Time comes from clock_, so a flip ends only when settle() moves it
 * on.
 */
#pragma once
// The review screen on a navigator of its own over the Recall store, shared by
// its tests and the screenshot tool.
#include <QLabel>
#include <QTest>
#include <memory>

#include "common/ui/Navigator.h"
#include "flashcards/RecallProvider.h"
#include "flashcards/ui/ReviewScreen.h"
#include "support/RecallFixture.h"

namespace orv::test {

class ReviewScreenTest : public RecallTest {
 protected:
  void SetUp() override {
    RecallTest::SetUp();
    nav_ = std::make_unique<Navigator>();
    nav_->setRoot(new QWidget, QStringLiteral("root"));
    nav_->resize(900, 800);
    nav_->show();
  }
  void TearDown() override {
    // Screens on the navigator use the provider by reference, so they are destroyed before the
    // base class takes its store down.
    nav_.reset();
    RecallTest::TearDown();
  }
  flashcards::Deck seedDeck(int cards) {
    const flashcards::Deck d = recall_->createDeck(QStringLiteral("Physiology"));
    for (int i = 1; i <= cards; ++i)
      recall_->addCard(d.id, QStringLiteral(R"([{"insert":"Question %1\n"}])").arg(i),
                       QStringLiteral(R"([{"insert":"Answer %1\n"}])").arg(i));
    recall_->loadDeckCards(d.id);
    return d;
  }
  template <class T>
  T* find(QWidget* in, const char* name) {
    return in->findChild<T*>(QString::fromLatin1(name));
  }
  QString title(QWidget* screen) { return find<QLabel>(screen, "reviewTitle")->text(); }
  void swipe(QWidget* card) {
    QTest::mousePress(card, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseRelease(card, Qt::LeftButton, {}, QPoint(260, 100), 20);  // 160 px in about 20 ms
  }
  void settle() {
    // Moves the test clock by one flip, then lets the window handle the events that follow.
    clock_->advance(flashcards::kCardFlipMs);
    test::processEvents();
  }

  std::unique_ptr<Navigator> nav_;
};

}  // namespace orv::test
