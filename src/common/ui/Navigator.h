#pragma once
// The window's route stack. The root route (the app root) stays at the bottom;
// pages pushed above it cover it and are popped with the back action (Esc,
// Alt+Left, the mouse's back button) or pop(). Routes below the top stay alive
// (their state is kept) but hidden; from the moment a route is pushed the ones
// below it take no mouse input, also while it is still sliding in. A popped
// route is marked disposed at once (ScreenGuard) and deleted after its
// transition.
//
//   Navigator::of(this)->push(new JoinGroupScreen(code), QStringLiteral("JoinGroupScreen"));
//
// Named page routes are reported as screen views to analytics when pushed,
// popped back to or replaced; unnamed routes are not.
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <vector>

class QVariantAnimation;

namespace orv {

class Navigator : public QWidget {
  Q_OBJECT
 public:
  enum class Transition { Slide, Fade, None };

  explicit Navigator(QWidget* parent = nullptr);
  ~Navigator() override;

  // The navigator holding widget (nearest ancestor), or nullptr.
  static Navigator* of(const QWidget* widget);

  void setRoot(QWidget* root, const QString& name = QString());
  QWidget* root() const;
  // Pushes page; does nothing (and deletes page) when context is given and no
  // longer shown.
  void push(QWidget* page, const QString& name = QString(), Transition transition = Transition::Slide);
  // Replaces the top route (not the root).
  void replaceTop(QWidget* page, const QString& name = QString());
  // Pops the top route; false at the root.
  bool pop(const QVariant& result = QVariant());
  void popToRoot();
  // Pops the route that holds widget (and every route above it).
  bool popRouteOf(const QWidget* widget, const QVariant& result = QVariant());

  QWidget* top() const;
  int depth() const { return int(routes_.size()); }
  QString topName() const;
  bool canPop() const { return routes_.size() > 1; }
  // The back action: closes the top dialog/sheet/drawer first, else pops.
  bool back();
  // Ends a running transition at once (tests and screenshots).
  void finishTransitionsForTests();

 Q_SIGNALS:
  void routePushed(const QString& name);
  void routePopped(QWidget* page, const QString& name, const QVariant& result);
  void topChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  struct Route {
    QPointer<QWidget> page;
    QString name;
  };
  void reportScreenView(const QString& name);
  void animateIn(QWidget* page, Transition transition);
  void animateOut(QWidget* page);
  void finishTransition();
  void showOnlyTop();
  std::vector<Route> routes_;
  QPointer<QVariantAnimation> anim_;
  std::function<void()> finish_;
};

}  // namespace orv
