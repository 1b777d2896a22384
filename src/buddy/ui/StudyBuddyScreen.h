#pragma once
// The study buddy page: the feature switch, search, requests and questions
// while unpaired, the buddy's card once paired, and the requests sheet of
// its top bar. Pushed as a page by the settings drawer.
#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>

#include "buddy/ui/BuddyUi.h"
#include "common/ui/GradientPage.h"

#include <QLabel>
#include <QVBoxLayout>

#include "common/ui/TabBar.h"

namespace orv {

class AppContext;
class PartnerProvider;


class StudyBuddyScreen : public ui::GradientPage {
  Q_OBJECT
 public:
  enum class State { Off, Unpaired, Paired };
  StudyBuddyScreen(PartnerProvider& partner, const QColor& accent = buddyui::kDefaultAccent, QWidget* parent = nullptr);
  State state() const { return state_; }
  // Opens the requests sheet (the top bar's button).
  void openRequestsSheet();

 private:
  void rebuild();
  QWidget* headerRow(QWidget* parent);
  QWidget* buddyCard(QWidget* parent);
  void confirmRemove();
  void confirmBlock();
  void runWithMessage(QCoro::Task<void> task);
  QColor accent_;
  State state_ = State::Off;
  bool built_ = false;
  QVBoxLayout* body_;
  QWidget* requestsDot_;
  QPointer<ui::TabView> tabs_;
  QPointer<QLabel> requestsBadge_;
  PartnerProvider& partner_;
};

// On the buddy holder and theme of app; without app a placeholder says that
// study buddies are not available.
QWidget* createStudyBuddyScreen(AppContext* app);

}  // namespace orv
