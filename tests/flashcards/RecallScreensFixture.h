/*
 * Turns the home window into something a test can drive by object name. A test calls openRecall(),
 * clicks what visible() finds and calls settle() before it looks again, since page changes and
 * dialogs finish only there. The prompt, sheet and snack helpers read the overlays of the same
 * window and report a closing layer as absent.
 */
#pragma once
// The flash-card screens in the real window, as a user meets them on the home
// shell's Recall page: widgets by objectName (visible and mounted only), the
// top dialog's prompt, the sheet rows, the snack message.
#include <QLineEdit>
#include <QTest>

#include "app/HomeFixture.h"
#include "common/ui/Fonts.h"
#include "common/ui/ScreenGuard.h"
#include "common/ui/Widgets.h"
#include "flashcards/DeckSharing.h"
#include "flashcards/RecallProvider.h"
#include "flashcards/ui/RecallHomeScreen.h"
#include "flashcards/ui/RecallWidgets.h"

namespace orv::test {

class RecallScreensFixture : public HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    static bool fonts = false;
    // The flag stays false when no font was loaded, so the next test tries again; after a success
    // the process does not load them twice.
    if (!fonts) fonts = !ui::loadBundledFonts().isEmpty();
  }
  flashcards::RecallProvider& recall() { return context_->recall(); }
  flashcards::RecallHomeScreen* openRecall() {
    HomeShell* shell = home();
    shell->setSelectedIndex(3);
    settle();
    return visible<flashcards::RecallHomeScreen>("recallHomeScreen");
  }
  // Transitions are finished first so that the events they post are handled here. A non-zero ms
  // waits in real time, apart from the test clock.
  void settle(int ms = 0) {
    nav()->finishTransitionsForTests();
    test::processEvents();
    if (ms) QTest::qWait(ms);
    test::processEvents();
  }
  template <class T = QWidget>
  T* visible(const char* name) const {
    // isVisibleTo() checks the chain up to the window, so a widget on a hidden page is skipped.
    // Null means no match.
    for (T* w : window_->findChildren<T*>(QString::fromLatin1(name)))
      if (w->isVisibleTo(window_.get()) && ui::isMounted(w)) return w;
    return nullptr;
  }
  template <class T = QWidget>
  QList<T*> allVisible(const char* name) const {
    QList<T*> out;
    for (T* w : window_->findChildren<T*>(QString::fromLatin1(name)))
      if (w->isVisibleTo(window_.get()) && ui::isMounted(w)) out.append(w);
    return out;
  }
  QStringList tileTitles(const char* name) const {
    QStringList out;
    for (flashcards::RecallTile* t : allVisible<flashcards::RecallTile>(name)) out << t->title();
    return out;
  }
  flashcards::TextPromptDialog* prompt() const {
    ui::ModalLayer* layer = topLayer();
    return layer && !layer->isClosing() ? qobject_cast<flashcards::TextPromptDialog*>(layer->content()) : nullptr;
  }
  // Types into the open prompt and presses its confirm button.
  void answer(const QString& text) {
    flashcards::TextPromptDialog* p = prompt();
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_TRUE(p);
    p->field()->setText(text);
    p->confirmButton()->click();
    settle();
  }
  void tapRow(const char* name) {
    auto* row = visible<flashcards::RecallTile>(name);
    ASSERT_TRUE(row) << name;
    row->click();
    settle();
  }
  QString topContentName() const {
    ui::ModalLayer* layer = topLayer();
    return layer && !layer->isClosing() ? layer->content()->objectName() : QString();
  }
  QString snackText() const {
    auto* host = ui::OverlayHost::find(window_.get());
    return host && host->snack() ? host->snack()->text() : QString();
  }
};


}  // namespace orv::test
