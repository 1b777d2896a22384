#pragma once
// One board tab of the Hall of Fame (daily, weekly or monthly): the period
// header with its arrows, the podium or the early-leaders card, the entry rows,
// "See More", and the own row pinned under the list when it is not shown.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "platform/cloud/Value.h"
#include "progression/Leaderboards.h"

class QScrollArea;
class QVBoxLayout;

namespace orv {

namespace ui {
class FlatButton;
class Spinner;
}  // namespace ui

class LeaderboardPeriodTab : public QWidget {
  Q_OBJECT
 public:
  // Starts the read of the current period unless startReading is false.
  // Opens the profile of uid over from (a row, the podium).
  using ProfileOpener = std::function<void(QWidget* from, const QString& uid)>;
  // reader: the boards' holder; none: nobody is signed in. openProfile: what a
  // tapped entry opens (unset: nothing).
  LeaderboardPeriodTab(LeaderboardReader* reader, const QString& scope, QWidget* parent = nullptr,
                       bool startReading = true, ProfileOpener openProfile = {});
  const ProfileOpener& profileOpener() const { return openProfile_; }

  const QString& scope() const { return scope_; }
  int periodOffset() const { return periodOffset_; }
  bool isLoading() const { return isLoading_; }
  bool showAll() const { return showAll_; }
  const std::vector<cloud::Map>& entries() const { return entries_; }
  const std::optional<cloud::Map>& ownEntry() const { return ownEntry_; }
  // The ranks of the rows shown under the podium card, in order.
  std::vector<int> shownRowRanks() const { return rowRanks_; }
  // The rank of the pinned own row, when one is shown.
  std::optional<int> pinnedRank() const { return pinnedRank_; }

  void previousPeriod();
  void nextPeriod();
  void pressSeeMore();
  // Shows a read result as a finished read would (tests and benchmarks).
  void applyResult(const LeaderboardResult& result);

 private:
  void startRead();
  void rebuild();
  QWidget* buildList();
  LeaderboardReader* reader() const { return reader_; }
  QPointer<LeaderboardReader> reader_;
  ProfileOpener openProfile_;
  QString signedInUid() const;

  QString scope_;
  int periodOffset_ = 0;
  bool isLoading_ = true;
  bool showAll_ = false;
  quint64 readGeneration_ = 0;
  std::vector<cloud::Map> entries_;
  std::optional<cloud::Map> ownEntry_;
  std::vector<int> rowRanks_;
  std::optional<int> pinnedRank_;
  ui::FlatButton* prev_ = nullptr;
  ui::FlatButton* next_ = nullptr;
  QWidget* label_ = nullptr;
  QVBoxLayout* body_ = nullptr;
  QPointer<QWidget> content_;
};

}  // namespace orv
