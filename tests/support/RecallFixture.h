#pragma once
// A profile with the flash-card store and its holder on the test clock and
// preferences (no cloud side, no account).
#include <memory>

#include "flashcards/RecallDatabase.h"
#include "flashcards/RecallProvider.h"
#include "support/TestSupport.h"

namespace orv::test {

class RecallTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    db_ = std::make_unique<flashcards::RecallDatabase>(flashcards::RecallDatabase::defaultFilePath());
    recall_ = std::make_unique<flashcards::RecallProvider>(
        flashcards::RecallProvider::Services{prefs_.get(), clock_.get(), nullptr, db_.get(), nullptr});
  }
  void TearDown() override {
    recall_.reset();
    db_.reset();
    ProfileTest::TearDown();
  }

  std::unique_ptr<flashcards::RecallDatabase> db_;
  std::unique_ptr<flashcards::RecallProvider> recall_;
};

}  // namespace orv::test
