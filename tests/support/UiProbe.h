#pragma once
// Looking into a window from a test: widgets by objectName, the snack bar's
// text, the top modal layer. Fixtures of screen tests share these.
#include <QList>
#include <QString>
#include <QWidget>

#include "common/ui/Overlay.h"

namespace orv::test {

// The text of the window's snack bar, or empty when none shows.
inline QString snackText(const QWidget* window) {
  auto* host = ui::OverlayHost::find(window);
  return host && host->snack() ? host->snack()->text() : QString();
}

// The top dialog, sheet or drawer over the window, or null.
inline ui::ModalLayer* topLayer(const QWidget* window) {
  auto* host = ui::OverlayHost::find(window);
  return host ? host->topLayer() : nullptr;
}

// The first descendant of root with that objectName, visible or not.
template <class T = QWidget>
T* findNamed(const QWidget* root, const QString& name) {
  return root ? root->findChild<T*>(name) : nullptr;
}

// The descendants of root with that objectName that would show with root.
template <class T = QWidget>
QList<T*> findAllVisible(const QWidget* root, const QString& name) {
  QList<T*> out;
  if (!root) return out;
  for (T* w : root->findChildren<T*>(name))
    if (w->isVisibleTo(root)) out.append(w);
  return out;
}

// The first of them, or null: a hidden page may hold a widget of the same name.
template <class T = QWidget>
T* findVisible(const QWidget* root, const QString& name) {
  const QList<T*> all = findAllVisible<T>(root, name);
  return all.isEmpty() ? nullptr : all.first();
}

}  // namespace orv::test
