#pragma once
// The home shell frame: the navigation rail beside the selected page, which
// fills the rest of the window. Only the selected page exists: switching
// disposes the page that is left and creates the new one afresh. Invite links
// ("orvane://join?code=…", the web address + "/join?code=…") open the room
// join screen after the next frame while the shell is still shown.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;

#include "common/ui/GradientPage.h"

namespace orv {

class NavigationRail;

class HomeShell : public ui::GradientPage {
  Q_OBJECT
 public:
  using PageFactory = std::function<QWidget*(int index)>;
  using JoinFactory = std::function<QWidget*(const QString& code)>;

  HomeShell(PageFactory pages, JoinFactory join, QWidget* parent = nullptr);
  ~HomeShell() override;

  int selectedIndex() const { return selectedIndex_; }
  void setSelectedIndex(int index);
  QWidget* currentPage() const { return page_; }
  NavigationRail* rail() const { return rail_; }

  void handleDeepLink(const std::optional<QString>& link);

 private:
  void showPage(int index);
  QHBoxLayout* row_;
  PageFactory pages_;
  JoinFactory join_;
  NavigationRail* rail_;
  QPointer<QWidget> page_;
  int selectedIndex_ = 0;
};

}  // namespace orv
