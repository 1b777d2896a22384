#pragma once
// The pair's challenges sheet: "Active" lists every challenge with both
// users' live progress, "Create New" is the form of a new one.
#include <qcoro/qcorotask.h>

#include <QColor>
#include <QDate>
#include <QPointer>
#include <QTime>
#include <QWidget>
#include <optional>

#include "buddy/ui/BuddyUi.h"
#include "platform/cloud/DocumentStore.h"

class QLabel;
class QSlider;
class QStackedWidget;
class QVBoxLayout;

namespace orv::ui {
class FlatButton;
}

namespace orv {

class PartnerProvider;

// "Every day", the stored day as "MMM d", or the stored text when it does not parse.
QString challengeDayLabel(const QString& dateStr);
// "by 6:30 PM" for a parsable deadline, else empty.
QString challengeDeadlineText(const QString& timeLimit);

class BuddyChallengesScreen : public QWidget {
  Q_OBJECT
 public:
  BuddyChallengesScreen(PartnerProvider& partner, const QColor& accent = buddyui::kDefaultAccent,
                        QWidget* parent = nullptr);
  int currentTab() const { return tab_; }
  void setTab(int index);
  // The form's state.
  QString kind() const { return kind_; }
  double target() const { return target_; }
  QString frequency() const { return frequency_; }
  void selectKind(const QString& key);
  void setFrequency(const QString& frequency, std::optional<QDate> date = std::nullopt);
  void setDeadline(std::optional<QTime> deadline);
  QCoro::Task<void> create();
  // Asks to delete a card's challenge (the swipe's end).
  void confirmDelete(const QString& challengeId);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void listen();
  void showList();
  void buildForm();
  QWidget* card(const cloud::DocumentSnapshot& doc, QWidget* parent);
  QCoro::Task<void> log(QString kind);
  QColor accent_;
  int tab_ = 0;
  QList<ui::FlatButton*> segments_;
  QStackedWidget* pages_;
  QVBoxLayout* list_;
  QVBoxLayout* form_;
  cloud::ListenerRegistration challenges_;
  std::optional<std::vector<cloud::DocumentSnapshot>> loaded_;
  bool failed_ = false;
  QString kind_ = QStringLiteral("study");
  double target_ = 2;
  QString frequency_ = QStringLiteral("today");
  std::optional<QDate> date_;
  std::optional<QTime> deadline_;
  PartnerProvider& partner_;
};

}  // namespace orv
