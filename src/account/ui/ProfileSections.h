#pragma once
// The middle of the profile screen: the eight statistics tiles, the physical
// health card, the focus map (12, 26 or 52 weeks of study per day) and the
// Monthly Analysis calendar.
#include <QDate>
#include <QImage>
#include <QMap>
#include <QWidget>

#include "account/ProfileLoader.h"
#include "account/ui/ProfileBlocks.h"

class QGridLayout;
class QLabel;
class QScrollArea;

namespace orv::profileui {

class Pill;
class MonthGrid;

// Tile glyphs (drawn, no icon font is bundled).
enum class TileGlyph { Today, Week, Month, Lifetime, Longest, Consistency, Streak, Mcq, Running };
void paintTileGlyph(QPainter& p, TileGlyph glyph, const QRectF& box, const QColor& color);

class ProfileStatTile : public QWidget {
  Q_OBJECT
 public:
  ProfileStatTile(const QString& label, const QString& value, TileGlyph glyph, const QColor& color,
                  QWidget* parent = nullptr);
  QString label() const { return label_; }
  QString value() const { return value_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString label_;
  QString value_;
  TileGlyph glyph_;
  QColor color_;
};

// "Statistics" and the tile grid: columns = ceil(width / 262), 12 px gaps,
// tiles as high as their width / 1.4.
class StatisticsSection : public QWidget {
  Q_OBJECT
 public:
  StatisticsSection(const UserProfile& profile, const ProfileColors& colors, QWidget* parent = nullptr);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override { return {600, heightForWidth(600)}; }
  static int columnsFor(int width);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLabel* title_;
  QList<ProfileStatTile*> tiles_;
};

// True when the profile has running, workout or distance figures.
bool hasPhysicalHealth(const UserProfile& profile);

class PhysicalHealthSection : public QWidget {
  Q_OBJECT
 public:
  explicit PhysicalHealthSection(const UserProfile& profile, QWidget* parent = nullptr);
};

// The heat map: one column per week (Monday at the top), the newest at the right.
class FocusMapGrid : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kCell = 10.0;
  static constexpr double kMargin = 0.8;
  FocusMapGrid(const ProfileDayTotals& dayTotals, int weeks, const QDate& today, const ProfileColors& colors,
               QWidget* parent = nullptr);
  int weeks() const { return weeks_; }
  QDate firstDay() const;
  // The day of a cell (column, row), or an invalid date after today.
  QDate dayAt(int column, int row) const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void render();
  ProfileDayTotals days_;
  int weeks_;
  QDate today_;
  ProfileColors colors_;
  QImage cache_;
};

class MonthlyAnalysisCard : public QWidget {
  Q_OBJECT
 public:
  MonthlyAnalysisCard(const ProfileDayTotals& dayTotals, const QColor& accent, const QDate& today,
                      QWidget* parent = nullptr);
  QDate shownMonth() const { return shownMonth_; }
  void showPreviousMonth();
  void showNextMonth();
  QString monthText() const;
  QString totalText() const;

 private:
  void refresh();
  ProfileDayTotals days_;
  QColor accent_;
  QDate shownMonth_;
  QLabel* month_;
  QLabel* total_;
  MonthGrid* grid_;
};

// "Focus Map" with its range chips, the grid, the legend and the month card.
class FocusMapSection : public QWidget {
  Q_OBJECT
 public:
  FocusMapSection(const ProfileDayTotals& dayTotals, const ProfileColors& colors, const QDate& today,
                  QWidget* parent = nullptr);
  int weeks() const { return weeks_; }
  void setWeeks(int weeks);
  FocusMapGrid* grid() const { return grid_; }
  MonthlyAnalysisCard* monthCard() const { return month_; }

 private:
  void restyleChips();
  ProfileDayTotals days_;
  ProfileColors colors_;
  QDate today_;
  int weeks_ = 52;
  QList<Pill*> chips_;
  QScrollArea* scroll_;
  FocusMapGrid* grid_ = nullptr;
  MonthlyAnalysisCard* month_;
};

}  // namespace orv::profileui
