#pragma once
// Stand-ins for screens that other parts of the app provide: a themed page
// with a heading and a line of text (and a back button on pushed routes).
#include <QString>

#include "common/ui/GradientPage.h"

namespace orv {

class PlaceholderScreen : public ui::GradientPage {
  Q_OBJECT
 public:
  PlaceholderScreen(const QString& objectName, const QString& heading, const QString& text, bool withBack = false,
                    QWidget* parent = nullptr);
  QString heading() const { return heading_; }
  QString text() const { return text_; }

 private:
  QString heading_;
  QString text_;
};

}  // namespace orv
