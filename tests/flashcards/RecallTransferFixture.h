#pragma once
// The Recall settings sheet's BACKUP and IMPORT rows in the home shell, shared
// by their tests and the screenshot tool: the rows tapped, the file dialog
// they open drawn in the window, and the outcome's message.
#include <QTest>
#include <QToolButton>

#include "common/ui/FileDialog.h"
#include "flashcards/RecallScreensFixture.h"
#include "platform/AppInfo.h"

namespace orv::test {

class RecallTransferScreensTest : public RecallScreensFixture {
 protected:
  void SetUp() override {
    RecallScreensFixture::SetUp();
    resetAppInfoForTests();
    cacheDocumentsDirectory();
    docs_ = documentsDirectoryPath();
  }
  void TearDown() override {
    RecallScreensFixture::TearDown();
    resetAppInfoForTests();
  }
  template <class T = QWidget>
  T* visibleNamed(const char* name) const {
    return visible<T>(name);
  }
  // Opens the settings sheet and taps one of its rows.
  void tapSettingsRow(const char* row) {
    auto* button = visibleNamed<QToolButton>("recallSettingsButton");
    ASSERT_TRUE(button);
    button->click();
    settle();
    auto* tile = visibleNamed<flashcards::RecallTile>(row);
    ASSERT_TRUE(tile) << row;
    tile->click();
    settle(200);
  }
  // The file dialog the row opened, once it shows.
  ui::FileDialogPanel* fileDialog() {
    ui::FileDialogPanel* panel = nullptr;
    test::waitUntil([&] { return (panel = visibleNamed<ui::FileDialogPanel>("fileDialog")) != nullptr; });
    return panel;
  }
  // Picks path in the dialog the row opens; then waits for the outcome's message.
  QString pickThroughRow(const char* row, const QString& path) {
    tapSettingsRow(row);
    ui::FileDialogPanel* panel = fileDialog();
    EXPECT_TRUE(panel) << row;
    if (!panel) return {};
    panel->choose(path);
    test::waitUntil([&] { return !test::snackText(window_.get()).isEmpty(); }, 5000);
    return test::snackText(window_.get());
  }
  QStringList deckNames() {
    QStringList out;
    for (const flashcards::Deck& d : recall().decks()) out << d.name;
    return out;
  }
  void clearSnack() {
    if (auto* host = ui::OverlayHost::find(window_.get()))
      if (host->snack()) host->snack()->dismiss();
    settle(250);
  }

  QString docs_;
};

}  // namespace orv::test
