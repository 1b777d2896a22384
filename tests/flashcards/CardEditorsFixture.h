#pragma once
// The card editors' fixture, shared by their tests and the screenshot tool:
// the Recall screens in the home shell, with the picture chooser answering
// from nextPick_ and the picker's temporary copies in a folder of the test's
// own.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextEdit>
#include <sqlite3.h>
#include <utility>
#include <vector>

#include "flashcards/RecallDatabase.h"
#include "flashcards/RecallScreensFixture.h"
#include "flashcards/ui/CardImageEditorScreen.h"
#include "flashcards/ui/CardImagePicker.h"
#include "flashcards/ui/DeckScreen.h"
#include "platform/AppInfo.h"

namespace orv::test {

class CardEditorsTest : public RecallScreensFixture {
 protected:
  void SetUp() override {
    RecallScreensFixture::SetUp();
    // The picker's temporary copies land in a folder of this test's own.
    savedTmp_ = qgetenv("TMPDIR");
    ASSERT_TRUE(tmp_.isValid());
    qputenv("TMPDIR", tmp_.path().toUtf8());
    savedChooser_ = flashcards::cardImageChooser();
    flashcards::cardImageChooser() = [this](QWidget*, bool multiple) -> QCoro::Task<QStringList> {
      chooserCalls_.append(multiple);
      co_return std::exchange(nextPick_, {});
    };
  }
  void TearDown() override {
    flashcards::cardImageChooser() = savedChooser_;
    resetAppInfoForTests();
    RecallScreensFixture::TearDown();
    if (savedTmp_.isNull())
      qunsetenv("TMPDIR");
    else
      qputenv("TMPDIR", savedTmp_);
  }
  // The picker's temporary copies still on disk.
  QStringList pickedCopies() const {
    return QDir(tmp_.path()).entryList({QStringLiteral("orvane-picked-*")}, QDir::Files);
  }
  // A picture file to pick (outside the documents folder).
  QString pictureFile(const QString& name, QSize size, QColor colour = QColor(0x2E, 0x7D, 0x32)) {
    const QString dir = QDir::tempPath() + QStringLiteral("/orvane-editors-test");
    QDir().mkpath(dir);
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    QPainter p(&img);
    p.fillRect(QRect(size.width() / 4, size.height() / 4, size.width() / 2, size.height() / 2), QColor(0xFF, 0xF5, 0xE1));
    p.end();
    const QString path = dir + QLatin1Char('/') + name;
    EXPECT_TRUE(img.save(path));
    return path;
  }
  // The deck screen of a new deck.
  flashcards::DeckScreen* openDeck(const QString& name) {
    openRecall();
    recall().createDeck(name);
    settle();
    visible<flashcards::RecallTile>("deckTile")->click();
    settle();
    return visible<flashcards::DeckScreen>("deckScreen");
  }
  template <class Editor>
  Editor* addFromSheet(flashcards::DeckScreen* deck, const char* row, const char* name) {
    deck->openAddSheet();
    settle();
    tapRow(row);
    settle();
    return visible<Editor>(name);
  }
  static void select(QTextEdit* edit, int anchor, int position) {
    QTextCursor c(edit->document());
    c.setPosition(anchor);
    c.setPosition(position, QTextCursor::KeepAnchor);
    edit->setTextCursor(c);
  }
  // The store refuses (or accepts again) every card write, as a full disk would.
  void refuseCardWrites(bool refuse) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(flashcards::RecallDatabase::defaultFilePath().toUtf8().constData(), &db), SQLITE_OK);
    const char* sql = refuse ? "CREATE TRIGGER refuse_cards BEFORE INSERT ON cards BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;"
                             : "DROP TRIGGER refuse_cards;";
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  std::vector<flashcards::FlashCard> cardsOf(const QString& deckId) { return recall().database().getCardsForDeck(deckId); }
  void drag(flashcards::CardImageEditorScreen* e, QPointF from, QPointF to) {
    e->dragStart(from);
    e->dragUpdate((from + to) / 2);
    e->dragUpdate(to);
    e->dragEnd();
  }

  QTemporaryDir tmp_;
  QByteArray savedTmp_;
  flashcards::CardImageChooser savedChooser_;
  QStringList nextPick_;
  QList<bool> chooserCalls_;
};

}  // namespace orv::test
