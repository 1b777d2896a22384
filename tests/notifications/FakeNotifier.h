/*
 * Keeps channels, notifications and close requests in the order of the calls, so a test can
 * compare them afterwards, and can be told to fail on initialize.
 */
#pragma once
// Records what the notification service hands to the desktop facility.
#include <QStringList>
#include <stdexcept>
#include <vector>

#include "platform/notifications/Notifier.h"

namespace orv::test {

class FakeNotifier final : public notify::Notifier {
 public:
  void initialize() override {
    // Counted before the throw, so failed attempts are included.
    ++initCalls;
    if (failInit) throw std::runtime_error("notification service unavailable");
  }
  void createChannel(const notify::Channel& c) override { channels.append(c.id); }
  void show(const notify::Notification& n) override { shown.push_back(n); }
  // Leaves the shown list as it is: that list is a history, not what is on screen now.
  void close(int id) override { closed.push_back(id); }

  QList<int> shownIds() const {
    QList<int> ids;
    for (const auto& n : shown) ids.append(n.id);
    return ids;
  }

  bool failInit = false;
  int initCalls = 0;
  QStringList channels;
  std::vector<notify::Notification> shown;
  std::vector<int> closed;
};

}  // namespace orv::test
