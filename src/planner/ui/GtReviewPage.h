#pragma once
// The statistics screen's "GT REVIEW" page: the per-user switch "Enable GT
// Review System" and, while it is on, GtReviewScreen (the guide card, the
// newest test's two tiles, the "Recall Error Trend" chart, the "Past Tests"
// cards and the "Log GT" button that opens LogGtForm).
#include <QPointer>
#include <QWidget>
#include <optional>

#include "planner/GtReviewProvider.h"

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace orv::cloud {
class DocumentStore;
}

namespace orv::ui {

class FlatButton;
class Spinner;
class TextBlock;
class ToggleSwitch;

class GtReviewScreen : public QWidget {
  Q_OBJECT
 public:
  explicit GtReviewScreen(GtReviewProvider& provider, QWidget* parent = nullptr);
  ~GtReviewScreen() override;

  // The "Log GT" button (floating over the enclosing scroll area).
  FlatButton* logButton() const;
  void openLogForm();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuild();
  void placeLogButton();
  void confirmDelete(const QString& id);

  QPointer<GtReviewProvider> provider_;
  QVBoxLayout* column_;
  QPointer<FlatButton> logButton_;
  QPointer<QWidget> buttonHost_;
  bool fetched_ = false;
};

class GtReviewPage : public QWidget {
  Q_OBJECT
 public:
  // store: where the user's profile is read and the switch is written.
  GtReviewPage(GtReviewProvider& provider, cloud::DocumentStore* store, QWidget* parent = nullptr);
  ~GtReviewPage() override;

  std::optional<bool> enabled() const { return enabled_; }
  // The switch: shows the screen or the disabled view, and stores the choice without waiting.
  void setReviewEnabled(bool on);

 private:
  void showState();

  QPointer<GtReviewProvider> provider_;
  QPointer<cloud::DocumentStore> store_;
  QString uid_;
  std::optional<bool> enabled_;
  std::shared_ptr<bool> alive_;
  QVBoxLayout* column_;
  QWidget* body_ = nullptr;
  ToggleSwitch* switch_ = nullptr;
};

class LogGtForm : public QWidget {
  Q_OBJECT
 public:
  explicit LogGtForm(GtReviewProvider& provider, QWidget* parent = nullptr);

  QLineEdit* field(const QString& objectName) const;
  bool saving() const { return saving_; }
  void save();
  // As tall as the whole form (the sheet then takes what the window allows
  // and the form scrolls only when the window is shorter than it).
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void updateWrong();
  void refreshButton();

  QPointer<GtReviewProvider> provider_;
  QLineEdit* name_;
  QLineEdit* total_;
  QLineEdit* attempted_;
  QLineEdit* correct_;
  QLineEdit* wrong_;
  QLineEdit* material_;
  QLineEdit* recall_;
  QLineEdit* bouncers_;
  FlatButton* saveButton_;
  Spinner* saveSpinner_;
  bool saving_ = false;
  QScrollArea* scroll_ = nullptr;
  QWidget* body_ = nullptr;
};

// The chart's x labels: "GT " + (whole part of position + 1) inside 0 .. n - 1, else "".
QString gtChartLabel(double position, int count);

}  // namespace orv::ui
