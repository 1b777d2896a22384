#pragma once
// The header of the sign-in and sign-up columns: a mark over a title and a line.
#include <QWidget>

namespace orv {

class AuthHeader : public QWidget {
  Q_OBJECT
 public:
  enum class Mark { Logo, AccountTile };
  AuthHeader(Mark mark, const QString& title, const QString& subtitle, QWidget* parent = nullptr);
  void setAccent(const QColor& accent);

 private:
  class MarkView;
  MarkView* mark_;
};

}  // namespace orv
