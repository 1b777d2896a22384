#pragma once
// The behaviour every DocumentStore implementation must show. The suite is
// parameterised by how to open a client on a shared cloud; an implementation
// adds an INSTANTIATE_TEST_SUITE_P with its own StoreKind.
#include <functional>
#include <memory>
#include <vector>

#include "platform/cloud/DocumentStore.h"
#include "support/CloudFixture.h"

namespace orv::test {

struct StoreKind {
  const char* name;
  // Opens a client of the cloud identified by location (every call with the
  // same location reaches the same documents). The behaviour tested here is
  // the store's, not its access rules': clients are the back end's own.
  std::function<std::unique_ptr<cloud::DocumentStore>(const QString& location, Clock& clock)> open;
};

class StoreConformance : public ProfileTest, public ::testing::WithParamInterface<StoreKind> {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    a_ = GetParam().open(paths_.storeFile, *clock_);
    // A store kind whose back end is missing here (the network store without a database).
    if (!a_) {
      if (qEnvironmentVariableIntValue("ORVANE_REQUIRE_POSTGRES")) FAIL() << GetParam().name << " store could not be opened";
      GTEST_SKIP() << GetParam().name << " store not available here";
    }
  }
  void TearDown() override {
    others_.clear();
    a_.reset();
    ProfileTest::TearDown();
  }
  cloud::DocumentStore& a() { return *a_; }
  // Another client (another device or user) of the same cloud.
  cloud::DocumentStore& client(const QString& uid) {
    Q_UNUSED(uid);
    others_.push_back(GetParam().open(paths_.storeFile, *clock_));
    return *others_.back();
  }
  cloud::DocumentSnapshot get(const QString& path) { return await(a_->getDocument(path)); }
  cloud::Map data(const QString& path) { return get(path).data; }
  std::unique_ptr<cloud::DocumentStore> a_;
  std::vector<std::unique_ptr<cloud::DocumentStore>> others_;
};

}  // namespace orv::test
