#pragma once
// A profile with the documents folder cached, its flash-card store at the
// default path and a RecallProvider without cloud: for tests of what moves
// cards in and out of this machine (packages, backups).
#include "flashcards/RecallDatabase.h"
#include "flashcards/RecallProvider.h"
#include "platform/AppInfo.h"
#include "support/TestSupport.h"

namespace orv::test {

class RecallLocalFixture : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    resetAppInfoForTests();
    cacheDocumentsDirectory();
    docs_ = documentsDirectoryPath();
    db_ = std::make_unique<flashcards::RecallDatabase>(flashcards::RecallDatabase::defaultFilePath());
    recall_ = std::make_unique<flashcards::RecallProvider>(
        flashcards::RecallProvider::Services{prefs_.get(), clock_.get(), nullptr, db_.get(), nullptr});
  }
  void TearDown() override {
    recall_.reset();
    db_.reset();
    resetAppInfoForTests();
    ProfileTest::TearDown();
  }

  QString docs_;
  std::unique_ptr<flashcards::RecallDatabase> db_;
  std::unique_ptr<flashcards::RecallProvider> recall_;
};

}  // namespace orv::test
