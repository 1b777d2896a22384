#pragma once
// The views of the study buddy screen's tabs: the search with its result
// tiles and the request form (FIND), the requests list with its cards
// (REQUESTS, and the requests sheet), and the questions editor (MY PROFILE).
// Each reads PartnerProvider and rebuilds when it notifies.
#include <qcoro/qcorotask.h>

#include <QColor>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

#include "buddy/BuddyRecords.h"
#include "platform/cloud/Value.h"

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace orv::ui {
class FlatButton;
class ModalLayer;
class Spinner;
}  // namespace orv::ui

namespace orv {

class PartnerProvider;

class BuddySearchResultTile : public QWidget {
  Q_OBJECT
 public:
  BuddySearchResultTile(PartnerProvider& partner, const QString& uid, const QString& name, const QString& orvy, const QColor& accent,
                        QWidget* parent = nullptr);
  const QString& uid() const { return uid_; }
  void refresh();  // "Sent" or "Connect" from the provider's sent requests

 private:
  QCoro::Task<void> connectToUser();
  QString uid_;
  QString name_;
  QColor accent_;
  bool sending_ = false;
  QLabel* sent_;
  ui::FlatButton* connect_;
  PartnerProvider& partner_;
};

class BuddySearchScreen : public QWidget {
  Q_OBJECT
 public:
  BuddySearchScreen(PartnerProvider& partner, const QColor& accent, QWidget* parent = nullptr);
  QLineEdit* field() const { return field_; }

 private:
  QCoro::Task<void> onBuddySearchChanged();
  void showResults();
  QColor accent_;
  QLineEdit* field_;
  ui::Spinner* spinner_;
  QVBoxLayout* list_;
  std::vector<cloud::Map> results_;
  QString lastQuery_;
  bool loading_ = false;
  PartnerProvider& partner_;
};

// The sheet of answers to the recipient's questions; closes with the list of
// answers (one per question, trimmed) or with nothing when dismissed.
class BuddyRequestForm : public QWidget {
  Q_OBJECT
 public:
  BuddyRequestForm(const QStringList& questions, const QColor& accent, QWidget* parent = nullptr);
  QList<QLineEdit*> answerFields() const { return answers_; }
 protected:
  void paintEvent(QPaintEvent* event) override;
 private:
  QList<QLineEdit*> answers_;
};
// Opens the form over context (nullptr when context is no longer shown); the
// layer closes with the answers, or with nothing when dismissed.
ui::ModalLayer* openBuddyRequestForm(QWidget* context, const QStringList& questions, const QColor& accent);

// The profile screen's buddy button: the request flow toward profileUid (the
// form when that user has questions), with its messages over context.
QCoro::Task<void> requestBuddyFromProfile(PartnerProvider& provider, QWidget* context, QString profileUid,
                                          QColor accent);
// The viewer's buddy ("" without one) and whether a pending request to profileUid was sent.
std::pair<QString, bool> buddyStateToward(PartnerProvider& provider, const QString& profileUid);

class IncomingRequestCard : public QWidget {
  Q_OBJECT
 public:
  IncomingRequestCard(PartnerProvider& partner, const PartnerRequest& request, const QColor& accent, QWidget* parent = nullptr);
  const PartnerRequest& request() const { return request_; }
 private:
  void layoutCard();
  QCoro::Task<void> answer(bool accept);
  PartnerRequest request_;
  QColor accent_;
  bool expanded_ = false;
  bool busy_ = false;
  QVBoxLayout* column_;
  PartnerProvider& partner_;
};

class BuddyRequestsSheet : public QWidget {
  Q_OBJECT
 public:
  BuddyRequestsSheet(PartnerProvider& partner, const QColor& accent, QWidget* parent = nullptr);
 private:
  void rebuild();
  QColor accent_;
  QVBoxLayout* list_;
  QStringList shown_;  // ids of the cards shown, incoming then sent
  PartnerProvider& partner_;
};

class BuddyQuestionsEditor : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxRows = 10;
  static constexpr int kMaxLength = 120;
  BuddyQuestionsEditor(PartnerProvider& partner, const QColor& accent, QWidget* parent = nullptr);
  QList<QLineEdit*> rows() const { return rows_; }
  bool dirty() const { return dirty_; }

 private:
  void addRow(const QString& text);
  void removeRow(int index);
  void relayoutRows();
  void refreshSave();
  QCoro::Task<void> save();
  QColor accent_;
  QList<QLineEdit*> rows_;
  QVBoxLayout* rowsBox_;
  ui::FlatButton* add_;
  ui::FlatButton* save_;
  bool dirty_ = false;
  bool saving_ = false;
  PartnerProvider& partner_;
};

}  // namespace orv
