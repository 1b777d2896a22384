// The flash-card screens in the real window, as a user meets them on the
// home shell's Recall page: the home with its add sheet, name dialog and
// folder menu, the folder screen, the deck screen with its cards, details,
// "Cards per Session" and deck menu.
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "common/ui/ScreenGuard.h"

#include "RecallScreensFixture.h"
#include "app/HomeFixture.h"
#include "common/ui/Fonts.h"
#include "common/ui/Widgets.h"
#include "flashcards/CardContent.h"
#include "flashcards/CardImages.h"
#include "flashcards/DeckSharing.h"
#include "flashcards/RecallDatabase.h"
#include "flashcards/RecallProvider.h"
#include "flashcards/ui/CardEditorScreen.h"
#include "flashcards/ui/CardRichText.h"
#include "flashcards/ui/DeckScreen.h"
#include "flashcards/ui/FolderScreen.h"
#include "flashcards/ui/RecallHomeScreen.h"
#include "flashcards/ui/ReviewScreen.h"

using namespace orv;
using namespace orv::flashcards;

namespace {

class RecallScreensTest : public test::RecallScreensFixture {};

}  // namespace

// One continuous session: each step works on the folders, decks and cards left by the steps
// before, so moving or dropping a step changes the counts and lists expected further down.
TEST_F(RecallScreensTest, AUserBuildsAFolderTreeAddsCardsReviewsMovesRenamesAndDeletes) {
  RecallHomeScreen* homeScreen = openRecall();
  ASSERT_TRUE(homeScreen);
  EXPECT_EQ(visible<QLabel>("recallTitle")->text(), QStringLiteral("Orvane Recall"));
  ASSERT_TRUE(visible<QLabel>("recallEmptyText"));
  EXPECT_EQ(visible<QLabel>("recallEmptyText")->text(), QStringLiteral("No decks yet. Tap + to create one."));

  // A root folder: blanks are refused and the dialog stays.
  visible<ui::FlatButton>("recallAddButton")->click();
  settle();
  EXPECT_EQ(topContentName(), QStringLiteral("recallAddSheet"));
  tapRow("newFolderRow");
  ASSERT_TRUE(prompt());
  EXPECT_EQ(prompt()->field()->placeholderText(), QStringLiteral("Name"));
  EXPECT_EQ(prompt()->confirmButton()->text(), QStringLiteral("Create"));
  // Three spaces trim to nothing, so the prompt must stay open. The next answer goes into that
  // same prompt without reopening the sheet.
  answer(QStringLiteral("   "));
  ASSERT_TRUE(prompt());
  // The tile title below shows that the surrounding spaces are cut before the folder is stored.
  answer(QStringLiteral("  Cardiology  "));
  EXPECT_FALSE(prompt());
  EXPECT_EQ(tileTitles("folderTile"), QStringList{QStringLiteral("Cardiology")});
  // A top-level deck beside it.
  visible<ui::FlatButton>("recallAddButton")->click();
  settle();
  tapRow("newDeckRow");
  answer(QStringLiteral("Loose ends"));
  EXPECT_EQ(tileTitles("deckTile"), QStringList{QStringLiteral("Loose ends")});
  // A deck that was just created already reads "Today", although no card in it has been reviewed.
  EXPECT_EQ(visible<RecallTile>("deckTile")->subtitle(), QStringLiteral("Last reviewed: Today"));

  // Into the folder: empty, then a subfolder and a deck inside it.
  visible<RecallTile>("folderTile")->click();
  settle();
  auto* folder = visible<FolderScreen>("folderScreen");
  ASSERT_TRUE(folder);
  EXPECT_EQ(visible<QLabel>("folderEmptyText")->text(), QStringLiteral("No content in this folder. Tap + to add."));
  visible<ui::FlatButton>("folderAddButton")->click();
  settle();
  tapRow("newSubfolderRow");
  answer(QStringLiteral("Valves"));
  visible<ui::FlatButton>("folderAddButton")->click();
  settle();
  tapRow("newDeckRow");
  answer(QStringLiteral("Heart sounds"));
  // The folder screen has its own tile names, so these lists cannot pick up the "folderTile" and
  // "deckTile" rows of the home page.
  EXPECT_EQ(tileTitles("subfolderTile"), QStringList{QStringLiteral("Valves")});
  EXPECT_EQ(tileTitles("folderDeckTile"), QStringList{QStringLiteral("Heart sounds")});

  // The deck: empty, then two cards through the basic editor.
  visible<RecallTile>("folderDeckTile")->click();
  settle();
  auto* deck = visible<DeckScreen>("deckScreen");
  ASSERT_TRUE(deck);
  EXPECT_EQ(visible<QLabel>("noCardsText")->text(), QStringLiteral("No cards in this deck yet."));
  EXPECT_EQ(visible<ui::FlatButton>("reviewButton")->text(), QStringLiteral("Nothing due — all caught up"));
  EXPECT_FALSE(visible<ui::FlatButton>("cramButton")->isEnabled());
  // std::pair{...} turns both literals into const char*, so the two pairs share one type despite
  // their different text lengths. Each round has to end back on the deck screen, because the next
  // one starts from its add button.
  for (const auto& [q, a] : {std::pair{"Which valve closes first?", "Mitral"}, std::pair{"S2 is made by?", "Aortic and pulmonary"}}) {
    visible<QToolButton>("deckAddButton")->click();
    settle();
    EXPECT_EQ(topContentName(), QStringLiteral("addCardSheet"));
    tapRow("basicCardRow");
    auto* editor = visible<CardEditorScreen>("cardEditorScreen");
    ASSERT_TRUE(editor);
    editor->frontEditor()->setContent(plainTextContent(QString::fromUtf8(q)));
    editor->backEditor()->setContent(plainTextContent(QString::fromUtf8(a)));
    visible<ui::FlatButton>("cardEditorSave")->click();
    settle();
  }
  // The same pointer shows that the editor was stacked on top and the deck screen was not rebuilt.
  // The menu calls further down go on using this pointer.
  ASSERT_EQ(visible<DeckScreen>("deckScreen"), deck);
  const QList<CardTile*> tiles = allVisible<CardTile>("cardTile");
  ASSERT_EQ(tiles.size(), 2);
  EXPECT_EQ(tiles[0]->headerText(), QStringLiteral("Which valve closes first?"));
  EXPECT_TRUE(tiles[0]->due());  // never reviewed: counted New, chip "Due"
  EXPECT_EQ(visible<DeckStatsCard>("deckStatsCard")->counts().fresh, 2);
  EXPECT_EQ(visible<ui::FlatButton>("reviewButton")->text(), QStringLiteral("Review 2 cards"));

  // Review one card through the review screen, leave the other.
  visible<ui::FlatButton>("reviewButton")->click();
  settle();
  auto* review = visible<ReviewScreen>("reviewScreen");
  ASSERT_TRUE(review);
  // The session is driven directly instead of through the buttons. The answer is shown before the
  // rating, in the order a user would meet them.
  review->session().showAnswer();
  review->session().rate(Rating::Good);
  // Moves the test clock past the card flip, so this costs no real waiting. The second card is
  // still unanswered when the screen is popped.
  clock_->advance(kCardFlipMs);
  settle();
  nav()->pop();
  settle();
  // Two new cards less the one just rated leaves 1 new and 1 learning. The stats card is looked up
  // again after the pop rather than kept from before the review.
  EXPECT_EQ(visible<DeckStatsCard>("deckStatsCard")->counts().fresh, 1);
  EXPECT_EQ(visible<DeckStatsCard>("deckStatsCard")->counts().learning, 1);  // rated Good at its first step
  EXPECT_EQ(recall().dailyReviews(), 1);

  // Move the deck to the top level; the screen stays.
  deck->openMenu()->findChild<QAction*>(QStringLiteral("move"))->trigger();
  settle();
  // Targets include nested folders as well as root ones: "Valves" sits inside "Cardiology" but has
  // its own row. The top level is a separate row with its own name.
  EXPECT_EQ(tileTitles("folderTargetRow"), (QStringList{QStringLiteral("Cardiology"), QStringLiteral("Valves")}));
  tapRow("topLevelRow");
  EXPECT_EQ(visible<DeckScreen>("deckScreen"), deck);
  // Rename: the screen closes; the folder no longer holds the deck.
  deck->openMenu()->findChild<QAction*>(QStringLiteral("rename"))->trigger();
  settle();
  ASSERT_TRUE(prompt());
  // The field starts with the current name, so confirming at once would keep it.
  EXPECT_EQ(prompt()->field()->text(), QStringLiteral("Heart sounds"));
  answer(QStringLiteral("  Heart sounds (S1, S2) "));
  // The extra 50 ms of real time lets the screen close after the dialog, which the folder check on
  // the next line depends on.
  settle(50);
  EXPECT_EQ(visible<FolderScreen>("folderScreen"), folder);
  // Empty because the deck went to the top level in the move above; the rename did not take it
  // out.
  EXPECT_TRUE(tileTitles("folderDeckTile").isEmpty());
  // Pull it back in with "Move Deck Here", which lists the decks elsewhere.
  folder->openMenu()->findChild<QAction*>(QStringLiteral("move_deck_here"))->trigger();
  settle();
  // The index used next depends on this order: "Loose ends" is row 0 and the renamed deck is row
  // 1.
  EXPECT_EQ(tileTitles("moveDeckRow"), (QStringList{QStringLiteral("Loose ends"), QStringLiteral("Heart sounds (S1, S2)")}));
  allVisible<RecallTile>("moveDeckRow")[1]->click();
  settle();
  EXPECT_EQ(tileTitles("folderDeckTile"), QStringList{QStringLiteral("Heart sounds (S1, S2)")});

  // Delete the folder from the home page: cancel first, then confirm.
  nav()->pop();
  settle();
  // The deck is back in the folder, so its cards count here: two cards, one of them rated Good and
  // not due yet, leave 1.
  EXPECT_EQ(visible<RecallTile>("folderTile")->findChild<DueBadge*>()->count(), 1);  // the new card, due now
  // front() is "Cardiology", as the confirm message below proves. The action is then searched for
  // from the window, so the menu has to be open before the lookup.
  homeScreen->openFolderMenu(recall().folders().front(), visible<QWidget>("folderMenuButton"));
  window_->findChild<QAction*>(QStringLiteral("deleteFolderAction"))->trigger();
  settle();
  EXPECT_EQ(visible<QLabel>("confirmMessage")->text(),
            QStringLiteral("Are you sure you want to delete \"Cardiology\" and all its contents?"));
  visible<ui::FlatButton>("confirmCancel")->click();
  settle(300);
  // folders() holds nested folders too: "Cardiology" and "Valves" make 2, so cancelling removed
  // nothing. The 300 ms before it give the confirm dialog time to go.
  EXPECT_EQ(recall().folders().size(), 2u);
  homeScreen->openFolderMenu(recall().folders().front(), visible<QWidget>("folderMenuButton"));
  window_->findChild<QAction*>(QStringLiteral("deleteFolderAction"))->trigger();
  settle();
  visible<ui::FlatButton>("confirmDelete")->click();
  settle(300);
  // Deleting the root also takes its subfolder, so both entries are gone. The deck inside goes
  // with them, which leaves only "Loose ends" in the list below.
  EXPECT_TRUE(recall().folders().empty());
  EXPECT_EQ(tileTitles("deckTile"), QStringList{QStringLiteral("Loose ends")});
  EXPECT_TRUE(tileTitles("folderTile").isEmpty());
  // The cards are loaded first and read afterwards. The one deck left never received a card, so
  // the loaded list must be empty.
  recall().loadDeckCards(recall().decks().front().id);
  EXPECT_TRUE(recall().deckCards().empty());
}

// The deck and cards are made through the provider, without the sheets and editor, because the
// card texts needed here are ones the editor steps above do not produce.
TEST_F(RecallScreensTest, TheDeckScreenShowsCardDetailsAndTakesOnlyAPositiveCardsPerSession) {
  RecallHomeScreen* homeScreen = openRecall();
  ASSERT_TRUE(homeScreen);
  const Deck deck = recall().createDeck(QStringLiteral("Renal"));
  // This front cannot be parsed as a card document, so the tile falls back to the header "Card".
  // The returned copy is kept for the details sheet below.
  const FlashCard plain = recall().addCard(deck.id, QStringLiteral("not json at all"), QStringLiteral("Card"));
  // The front holds only a picture whose file does not exist. With neither text nor image to show,
  // the header becomes "Empty Card".
  recall().addCard(deck.id, QStringLiteral(R"([{"insert":{"image":"local://missing.png"}},{"insert":"\n"}])"),
                   plainTextContent(QStringLiteral("Answer")));
  settle();
  visible<RecallTile>("deckTile")->click();
  settle();
  auto* screen = visible<DeckScreen>("deckScreen");
  ASSERT_TRUE(screen);
  const QList<CardTile*> tiles = allVisible<CardTile>("cardTile");
  ASSERT_EQ(tiles.size(), 2);
  EXPECT_EQ(tiles[0]->headerText(), QStringLiteral("Card"));        // not a delta document
  EXPECT_EQ(tiles[1]->headerText(), QStringLiteral("Empty Card"));  // its picture is missing
  tiles[0]->setExpanded(true);
  // Searched among the tile's children whether visible or not, so the preview must not exist at
  // all, even with the tile expanded.
  EXPECT_FALSE(tiles[0]->findChild<QLabel*>(QStringLiteral("cardBackPreview")));  // a back reading "Card" is not shown
  for (const char* action : {"cardDetailsButton", "cardEditButton"})  // text buttons with icons
    EXPECT_FALSE(tiles[0]->findChild<ui::FlatButton*>(QString::fromLatin1(action))->icon().isNull()) << action;

  screen->openCardDetails(plain);
  settle();
  // A card that was never reviewed has the state text "learning" here, while the deck stats count
  // such a card as new. Its stability and difficulty are still zero.
  EXPECT_EQ(visible<QLabel>("detailState")->text(), QStringLiteral("learning"));
  EXPECT_EQ(visible<QLabel>("detailStability")->text(), QStringLiteral("0.00 days"));
  EXPECT_EQ(visible<QLabel>("detailDifficulty")->text(), QStringLiteral("0.00"));
  EXPECT_EQ(visible<QLabel>("detailLastReview")->text(), QStringLiteral("Never"));
  // The expected text is built in the test zone, so the result does not depend on the time zone of
  // the machine.
  EXPECT_EQ(visible<QLabel>("detailDue")->text(),
            plain.due().toTimeZone(test::testZone()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  tapRow("deleteCardRow");
  visible<ui::FlatButton>("confirmDelete")->click();
  settle(300);
  // Two cards less the deleted one leaves the picture card.
  EXPECT_EQ(allVisible<CardTile>("cardTile").size(), 1);

  visible<RecallTile>("cardsPerSessionRow")->click();
  settle();
  ASSERT_TRUE(prompt());
  // The deck was created without a value of its own, so 10 is the default.
  EXPECT_EQ(prompt()->field()->text(), QStringLiteral("10"));
  EXPECT_EQ(prompt()->field()->placeholderText(), QStringLiteral("e.g. 10"));
  // "0" and "-3" are numbers but not positive, "abc" is no number, and the last two are blank. The
  // prompt has to survive each one, because the next round types into it again.
  for (const char* bad : {"0", "-3", "abc", "", "  "}) {
    answer(QString::fromLatin1(bad));
    ASSERT_TRUE(prompt()) << bad;
  }
  // The spaces are trimmed before parsing, so " 12 " is stored as 12.
  answer(QStringLiteral(" 12 "));
  settle(50);
  EXPECT_FALSE(visible<DeckScreen>("deckScreen"));  // closed with the dialog
  // Fetched again by id, because the local deck is the copy from before the change.
  EXPECT_EQ(recall().deck(deck.id)->cardsPerSession, 12);
}

TEST_F(RecallScreensTest, ACardPictureSpansTheTileWithRoundedCorners) {
  openRecall();
  const Deck deck = recall().createDeck(QStringLiteral("Radiology"));
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath(QStringLiteral("film.png"));
  // One flat colour lets a single pixel tell picture from background, and the 4:1 shape differs
  // clearly from that of the thumbnail, which makes cropping and fitting easy to tell apart.
  QImage film(400, 100, QImage::Format_RGB32);
  film.fill(QColor(0x2E, 0x7D, 0x32));
  ASSERT_TRUE(film.save(file));
  // The saved image's reference replaces %1 in the document. The same face is used for front and
  // back, so the opened tile has two pictures to measure.
  const QString face = QStringLiteral(R"([{"insert":{"image":"%1"}},{"insert":"\n"}])").arg(saveCardImageFile(file));
  recall().addCard(deck.id, face, face);
  settle();
  visible<RecallTile>("deckTile")->click();
  settle();
  auto* tile = visible<CardTile>("cardTile");
  ASSERT_TRUE(tile);
  // Collapsed: the thumbnail is 120 high and takes the tile's width beside the chip.
  auto* thumb = tile->findChild<QWidget*>(QStringLiteral("cardThumbnail"));
  ASSERT_TRUE(thumb && thumb->isVisible());
  const QWidget* chip = tile->findChild<QWidget*>(QStringLiteral("cardChip"));
  EXPECT_EQ(thumb->height(), 120);
  EXPECT_GT(thumb->width(), 560);
  // Allows a gap of at most 24 between picture and chip: with the right edge at 600, the chip may
  // start at 624 but not at 625.
  EXPECT_GE(thumb->geometry().right() + 24, chip->geometry().left());
  QImage drawn(thumb->size(), QImage::Format_ARGB32);
  drawn.fill(Qt::magenta);
  // Only DrawChildren is passed, without the window background flag, so a pixel the thumbnail does
  // not paint keeps the magenta filled in before.
  thumb->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_EQ(drawn.pixelColor(0, 0), QColor(Qt::magenta));  // a rounded corner
  EXPECT_EQ(drawn.pixelColor(thumb->width() / 2, 60), QColor(0x2E, 0x7D, 0x32));
  // At a width of 600 the film is scaled by 1.5 to 600 x 150 and cut to 120 high. Fitting would
  // give 480 x 120 with 60 empty on each side, and this pixel at x = 588 would stay magenta.
  EXPECT_EQ(drawn.pixelColor(thumb->width() - 12, 60), QColor(0x2E, 0x7D, 0x32));  // cropped to fill, not fitted
  // Opened: front and back pictures fitted to the width (4:1 gives a quarter of it in height).
  tile->setExpanded(true);
  // The pictures are measured only after the expanded tile has been laid out.
  settle();
  const QList<QWidget*> pictures = tile->findChildren<QWidget*>(QStringLiteral("cardPicture"));
  ASSERT_EQ(pictures.size(), 2);
  for (QWidget* picture : pictures) {
    EXPECT_GT(picture->width(), 560);
    // A width of 600 expects a height of 150 and accepts 148 to 152, which covers rounding in the
    // division and in the layout.
    EXPECT_NEAR(picture->height(), picture->width() / 4, 2);
  }
}

TEST_F(RecallScreensTest, TheShareSheetOffersJoinedRoomsAndTheBuddyAndSaysWhenThereIsNone) {
  openRecall();
  const Deck deck = recall().createDeck(QStringLiteral("Pharm"));
  settle();
  visible<RecallTile>("deckTile")->click();
  settle();
  auto* screen = visible<DeckScreen>("deckScreen");
  QMenu* menu = screen->openMenu();
  settle();
  // The settle above lets the popup lay out its rows before one is measured. Index 3 needs the
  // menu to have at least four actions.
  EXPECT_GE(menu->actionGeometry(menu->actions().at(3)).height(), 48);  // rows 48 high, "Delete Deck" in red
  EXPECT_EQ(menu->property("recallDestructive").toStringList(), QStringList{QStringLiteral("Delete Deck")});
  menu->close();
  screen->openMenu()->findChild<QAction*>(QStringLiteral("share"))->trigger();
  settle();
  // No channel has been set yet, so the sheet has neither a room nor a buddy to offer and shows
  // this text instead.
  ASSERT_TRUE(visible<QLabel>("noShareTargets"));
  EXPECT_EQ(visible<QLabel>("noShareTargets")->text(),
            QStringLiteral("You are not in any rooms or study buddy chats to share this deck."));
  topLayer()->close();
  settle(300);

  // With the chats installed: one row per joined room, then the buddy; a
  // share whose chat refuses reports the reason.
  DeckShareChannels& channels = recall().shareChannels();
  // The functions are set on the provider's own object through the reference, and the sheet opened
  // afterwards picks them up.
  channels.rooms = [] {
    return std::vector<DeckShareRoom>{{QStringLiteral("ABC123"), QStringLiteral("Night owls")},
                                      {QStringLiteral("QUIET1"), QStringLiteral("Silent library")}};
  };
  // nullopt means the room can take the share; a text is the reason it cannot. "ABC123" therefore
  // gets a normal row and "QUIET1" a blocked one.
  channels.roomChatBlocked = [](const QString& code) -> std::optional<QString> {
    if (code == QLatin1String("QUIET1")) return QStringLiteral("Chat is disabled in this room.");
    return std::nullopt;
  };
  // Finishes at once without sending. The coroutine lambdas here capture nothing, so a suspended
  // one cannot outlive its captures, and they take their arguments by value.
  channels.sendRoomMessage = [](QString, QString, QString, QString) -> QCoro::Task<void> { co_return; };
  channels.buddyPairId = [] { return QStringLiteral("a_b"); };
  channels.sendBuddyMessage = [](QString, QString, QString) -> QCoro::Task<void> { co_return; };
  // Unlike the room check, this answer comes from a coroutine. The buddy row is therefore offered
  // as usual, and the refusal appears only after it is tapped.
  channels.buddyChatBlocked = []() -> QCoro::Task<std::optional<QString>> {
    co_return QStringLiteral("Your buddy has turned their chat off.");
  };
  screen->openShareSheet();
  settle();
  // Blocked rooms use another object name, so this list holds only the rooms that can be chosen.
  EXPECT_EQ(tileTitles("shareToRoomRow"), QStringList{QStringLiteral("Share to Night owls")});
  // A room whose chat is off is shown with the reason, and cannot be chosen.
  auto* quiet = visible<RecallTile>("shareToRoomBlockedRow");
  ASSERT_TRUE(quiet);
  EXPECT_EQ(quiet->title(), QStringLiteral("Share to Silent library"));
  EXPECT_EQ(quiet->subtitle(), QStringLiteral("Chat is disabled in this room."));
  EXPECT_FALSE(quiet->isEnabled());
  ASSERT_TRUE(visible<RecallTile>("shareToBuddyRow"));
  EXPECT_FALSE(visible<QLabel>("noShareTargets"));
  tapRow("shareToBuddyRow");
  // The share runs through coroutines and may end after tapRow() has settled, so the test waits
  // for the message instead of reading it at once.
  ASSERT_TRUE(test::waitUntil([&] { return !snackText().isEmpty(); }));
  EXPECT_EQ(snackText(), QStringLiteral("Failed to share: Exception: Your buddy has turned their chat off."));
  // A refused share leaves the user on the same deck screen.
  EXPECT_EQ(visible<DeckScreen>("deckScreen"), screen);
  (void)deck;
}

TEST_F(RecallScreensTest, SettingsSheetSyncRowsReportTheirOutcome) {
  RecallHomeScreen* homeScreen = openRecall();
  ASSERT_TRUE(homeScreen);
  homeScreen->openSettings();
  settle();
  EXPECT_EQ(topContentName(), QStringLiteral("recallSettingsSheet"));
  EXPECT_EQ(visible<RecallTile>("autoSyncRow")->subtitle(), QStringLiteral("Off"));
  for (const char* row : {"createBackupRow", "restoreBackupRow", "importAnkiRow"}) EXPECT_TRUE(visible<QWidget>(row)) << row;
  tapRow("autoSyncRow");
  // The switch must show in three places: this message, the provider's setting, and the property
  // on the settings button of the home screen.
  EXPECT_EQ(snackText(), QStringLiteral("Auto-sync enabled. New cards save to cloud as you go."));
  EXPECT_TRUE(recall().autoSyncEnabled());
  EXPECT_TRUE(homeScreen->findChild<QToolButton*>(QStringLiteral("recallSettingsButton"))->property("autoSyncShown").toBool());
  settle(300);

  // Without the cloud side an upload cannot succeed: the red message says why.
  homeScreen->openSettings();
  settle();
  tapRow("uploadRow");
  // Waiting for the "Exception" prefix, not just any text, keeps a leftover auto-sync message from
  // ending the wait too early.
  ASSERT_TRUE(test::waitUntil([&] { return snackText().startsWith(QStringLiteral("Exception")); }));
  EXPECT_EQ(snackText(), QStringLiteral("Exception: Cloud sync is not available in this version."));
  settle(300);
  // The progress dialog must also go away when the upload fails, or it would stay over the page.
  EXPECT_FALSE(visible<QWidget>("syncProgressDialog"));
}

TEST_F(RecallScreensTest, SyncProgressDialogFollowsTheProvider) {
  openRecall();
  // The dialog is built directly on the provider, with no upload running, so the test alone
  // decides which progress it sees.
  SyncProgressDialog dialog(recall(), QStringLiteral("Uploading to cloud"));
  // Until the first progress report there is no fraction to show, so the dialog is indeterminate
  // with a placeholder status and 0%.
  EXPECT_TRUE(dialog.indeterminate());
  EXPECT_EQ(dialog.statusText(), QStringLiteral("Working…"));
  EXPECT_EQ(dialog.percentText(), QStringLiteral("0%"));
  // No settle() follows, so the dialog has to update within this call.
  recall().setSyncProgress(QStringLiteral("Uploading cards & images (3/8)"), 0.375);
  EXPECT_FALSE(dialog.indeterminate());
  EXPECT_EQ(dialog.statusText(), QStringLiteral("Uploading cards & images (3/8)"));
  // 3 of 8 is 0.375, or 37.5 percent, which is rounded up to 38 and not cut to 37.
  EXPECT_EQ(dialog.percentText(), QStringLiteral("38%"));
}
