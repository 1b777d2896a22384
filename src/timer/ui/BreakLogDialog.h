#pragma once
// The break dialog: files the gap since the last focus segment in the break
// log, asking only for a tag. Both actions log the break ("No Tag" with
// "Others"); it cannot be left without logging. Its edit button opens the tag
// editor ("Edit Custom Tags") over it.
#include <QWidget>
#include <functional>

class QLineEdit;
class QVBoxLayout;

namespace orv {
class BreaksProvider;

class BreakLogDialog : public QWidget {
  Q_OBJECT
 public:
  // dayKey gives the day the break is logged on, read when it is logged.
  BreakLogDialog(BreaksProvider& breaks, qint64 gapSeconds, std::function<QString()> dayKey,
                 QWidget* parent = nullptr);
  ~BreakLogDialog() override;

  QString selectedTag() const { return selected_; }
  void selectTag(const QString& tag);
  // Logs the break with tag (once) and closes the dialog.
  void logAndClose(const QString& tag);
  bool logged() const { return logged_; }
  void openTagEditor();

  static QString intervalText(qint64 gapSeconds);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuildChips();
  BreaksProvider& breaks_;
  qint64 gap_;
  std::function<QString()> dayKey_;
  QString selected_ = QStringLiteral("Others");
  bool logged_ = false;
  QWidget* chips_;
};

// The tag editor's panel.
class BreakTagEditor : public QWidget {
  Q_OBJECT
 public:
  explicit BreakTagEditor(BreaksProvider& breaks, QWidget* parent = nullptr);
  void addFromField();
  QLineEdit* field() const { return field_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuildList();
  BreaksProvider& breaks_;
  QLineEdit* field_;
  QVBoxLayout* list_;
};

// Opens the break dialog over context's window; nullptr when context is gone.
BreakLogDialog* showBreakLogDialog(QWidget* context, BreaksProvider& breaks, qint64 gapSeconds,
                                   std::function<QString()> dayKey);

}  // namespace orv
