#include "app/HomeShell.h"

#include <QHBoxLayout>

#include "app/NavigationRail.h"
#include "app/Navigator.h"
#include "common/ui/FrameCallbacks.h"
#include "common/ui/ScreenGuard.h"
#include "platform/channels/DeepLinks.h"

namespace orv {

HomeShell::HomeShell(PageFactory pages, JoinFactory join, QWidget* parent)
    : GradientPage(parent), pages_(std::move(pages)), join_(std::move(join)), rail_(new NavigationRail(this)) {
  setObjectName(QStringLiteral("homeShell"));
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(0);
  row_->addWidget(rail_);
  connect(rail_, &NavigationRail::destinationSelected, this, &HomeShell::setSelectedIndex);
  // HOME SHELL: on AppLifecycle::resumed the shell re-evaluates lock-in
  // (LockInProvider::refreshLockStatus) and reschedules the comeback reminders;
  // both arrive with their subsystems.

  auto& links = channels::IncomingLinks::instance();
  handleDeepLink(links.initialLink());
  connect(&links, &channels::IncomingLinks::linkReceived, this, [this](const QString& l) { handleDeepLink(l); });

  showPage(0);
}

HomeShell::~HomeShell() = default;

void HomeShell::setSelectedIndex(int index) {
  if (index < 0 || index > 3 || index == selectedIndex_) return;
  selectedIndex_ = index;
  rail_->setSelectedIndex(index);
  showPage(index);
}

void HomeShell::showPage(int index) {
  if (page_) {
    row_->removeWidget(page_);
    ui::markDisposed(page_);
    page_->hide();
    page_->deleteLater();
  }
  page_ = pages_ ? pages_(index) : nullptr;
  if (page_) row_->addWidget(page_, 1);
}

void HomeShell::handleDeepLink(const std::optional<QString>& link) {
  if (!link) return;
  const auto code = channels::joinCodeFromLink(*link);
  if (!code || !join_) return;
  ui::postFrame(this, [this, c = *code] {
    if (!ui::isMounted(this)) return;
    if (auto* nav = Navigator::of(this)) nav->push(join_(c), QStringLiteral("JoinGroupScreen"));
  });
}

}  // namespace orv
