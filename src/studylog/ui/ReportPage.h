#pragma once
// The frame of a report page: a column rebuilt from scratch (coalesced to once
// per event-loop turn) whenever one of the watched holders notifies.
#include <QPointer>
#include <QWidget>

class QVBoxLayout;
class QHBoxLayout;

namespace orv::ui {

class GlyphButton;

class ReportPage : public QWidget {
  Q_OBJECT
 public:
  explicit ReportPage(QWidget* parent = nullptr);
  // Rebuilds at the next turn of the event loop (several calls, one rebuild).
  void scheduleRebuild();
  // Rebuilds now (tests and first show).
  void rebuildNow();
  int buildCount() const { return builds_; }

 protected:
  // Fills column() anew; it is empty when called.
  virtual void build() = 0;
  QVBoxLayout* column() const { return column_; }
  // Rebuild on each notification of a holder with a changed() signal.
  template <class Holder>
  void watch(Holder* holder) {
    if (holder) connect(holder, &Holder::changed, this, &ReportPage::scheduleRebuild);
  }
  // The header of a report: back arrow, centred title (and subtitle), forward arrow, share.
  QHBoxLayout* headerRow(const QString& title, const QString& subtitle, bool forwardEnabled,
                         const QString& shareTooltip, std::function<void()> back, std::function<void()> forward,
                         std::function<void()> share);

 private:
  QVBoxLayout* column_;
  bool pending_ = false;
  int builds_ = 0;
};

}  // namespace orv::ui
