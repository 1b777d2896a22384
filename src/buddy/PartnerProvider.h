#pragma once
// PartnerProvider: the state holder of the study buddy. It follows the
// signed-in user, mirrors the buddy fields of users/{uid}, and keeps the buddy
// requests, the buddy's name and live status, the chat's unread flag and the
// pair's challenges in memory (nothing in the preference store). Emits
// changed() after every applied snapshot of the own document, of the two
// request queries and of the buddy's document, and after each change of
// hasUnread; never for challenges, nudges, a reset or a status publication.
//
// Operations fail with AppError whose message is the text the screens show
// after "Exception: "; cloud failures pass through unchanged.
//
// Everything it talks to is passed in: the document store, the account
// service, the clock and the notification service; the timer through
// BuddyTimerSource.
#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "buddy/BuddyRecords.h"
#include "platform/auth/AuthService.h"
#include "platform/cloud/DocumentStore.h"

namespace orv {

class BuddyTimerSource;
class Clock;
class ClockTimer;
class MascotProvider;
class NotificationService;
class StudyDataProvider;

struct PartnerServices {
  cloud::DocumentStore* store = nullptr;         // required, not owned
  auth::AuthService* auth = nullptr;             // required, not owned
  Clock* clock = nullptr;                        // required, not owned
  NotificationService* notifications = nullptr;  // required, not owned
};

// One challenge document of the pair, as the listener delivered it.
struct BuddyChallenge {
  QString id;
  cloud::Map fields;
};

class PartnerProvider : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kStatusSyncDelayMs = 15000;
  static constexpr int kSearchLimit = 100;
  static constexpr int kMaxQuestions = 10;

  PartnerProvider(std::unique_ptr<BuddyTimerSource> timer, MascotProvider& mascots, StudyDataProvider& studyData,
                  PartnerServices services, QObject* parent = nullptr);
  ~PartnerProvider() override;

  // ---- state -------------------------------------------------------------------
  const QString& uid() const { return uid_; }
  bool studyPartnerEnabled() const { return studyPartnerEnabled_; }
  const QStringList& studyPartnerQuestions() const { return studyPartnerQuestions_; }
  const std::optional<QString>& studyPartnerId() const { return studyPartnerId_; }
  const QString& partnerName() const { return partnerName_; }
  const QStringList& blockedUsers() const { return blockedUsers_; }
  bool studyPartnerChatEnabled() const { return studyPartnerChatEnabled_; }
  int maxPartnerChatsPerDay() const { return maxPartnerChatsPerDay_; }
  bool partnerChatEnabled() const { return partnerChatEnabled_; }
  bool showStudyBuddyOrvy() const { return showStudyBuddyOrvy_; }
  bool muteStudyPartnerChat() const { return muteStudyPartnerChat_; }
  qint64 studyPartnerChatLastRead() const { return studyPartnerChatLastRead_; }
  bool hasUnread() const { return hasUnread_; }
  const std::optional<PartnerLiveStatus>& partnerLiveStatus() const { return partnerLiveStatus_; }
  const QList<PartnerRequest>& incomingRequests() const { return incomingRequests_; }
  const std::vector<BuddyChallenge>& challenges() const { return challenges_; }
  uint lastStatusHash() const { return lastStatusHash_; }
  bool statusSyncPending() const;
  Clock& clock() const { return *clock_; }
  StudyDataProvider& studyData() const { return studyData_; }

  // ---- views -------------------------------------------------------------------
  bool hasBuddy() const { return studyPartnerId_ && !studyPartnerId_->isEmpty(); }
  QString buddyPairId() const;
  int pendingBuddyRequestCount() const;
  QList<PartnerRequest> sentBuddyRequests() const { return sentRequests_; }
  bool isUserBlocked(const QString& uid) const { return blockedUsers_.contains(uid); }
  bool isBuddyOnline() const;

  // ---- settings ----------------------------------------------------------------
  // Updates users/{uid} {showStudyBuddyOrvy}; the field follows the next snapshot.
  QCoro::Task<void> setShowBuddyOrvy(bool value);

  // ---- requests and pairing ----------------------------------------------------------
  QCoro::Task<void> sendPartnerRequest(QString recipientId, QStringList answers);
  // Accepting reads the sender's document in the same transaction and refuses
  // when the sender has paired with someone else since sending.
  QCoro::Task<void> respondToPartnerRequest(QString requestId, bool accept);
  QCoro::Task<void> removePartner();
  QCoro::Task<void> blockUser(QString otherUid);
  // Enabled users among the first 100 whose username (else name) contains the
  // trimmed, lower-cased query; nullopt when a newer search with another query
  // started while this one ran (its result is stale and must not be shown).
  QCoro::Task<std::optional<std::vector<cloud::Map>>> searchUsers(QString query);
  QCoro::Task<void> saveBuddyQuestions(QStringList questions);
  QCoro::Task<void> setStudyPartnerEnabled(bool enabled);

  // ---- live status -------------------------------------------------------------------
  void schedulePartnerStatusSync();
  QCoro::Task<void> syncStatus();

  // ---- nudges ------------------------------------------------------------------------
  // Adds a nudge to the buddy's nudges and a "nudge" line to the pair's chat.
  // Prints "sendNudge error: " and rethrows a failed write, so the caller does
  // not confirm a nudge that was never written.
  QCoro::Task<void> sendNudge();

  // ---- chat --------------------------------------------------------------------------
  QCoro::Task<void> sendBuddyChatMessage(QString text, std::optional<QString> deckId = std::nullopt,
                                         std::optional<QString> deckName = std::nullopt,
                                         QString type = QStringLiteral("chat"));
  QCoro::Task<void> markBuddyChatRead();
  QCoro::Task<void> updateBuddyChatSettings(bool chatEnabled, int maxPerDay, bool mute);

  // ---- reads of the buddy screens -------------------------------------------------------
  // The `studyPartnerQuestions` of users/{uid} (missing: empty).
  QCoro::Task<QStringList> fetchPartnerQuestions(QString uid);
  // The pair's newest 50 messages, newest first, live (nothing without a buddy).
  cloud::ListenerRegistration listenChatMessages(QObject* context, cloud::QueryCallback onNext,
                                                 cloud::ErrorCallback onError);
  // The pair's challenges by `createdAt`, newest first, live (nothing without a buddy).
  cloud::ListenerRegistration listenChallengeList(QObject* context, cloud::QueryCallback onNext,
                                                  cloud::ErrorCallback onError);
  // The four reads of the analytics comparison, issued together.
  struct BuddyDataReads {
    cloud::QuerySnapshot subjects;
    cloud::QuerySnapshot subjectStats;
    cloud::DocumentSnapshot user;
    cloud::QuerySnapshot dailyStats;
  };
  QCoro::Task<BuddyDataReads> fetchBuddyData(QString buddyId);

  // ---- challenges --------------------------------------------------------------------
  // frequency: "today", "everyday" or "specific_date"; the deadline is a local
  // time of day on the day of creation (on the challenge's day for "today").
  QCoro::Task<void> createBuddyChallenge(QString type, double target, QString frequency, std::optional<QDate> date,
                                         std::optional<QTime> deadline);
  QCoro::Task<void> deleteBuddyChallenge(QString challengeId);
  // Adds a logged amount ("mcqs": a whole count, "km": kilometres) to today's
  // tracker; other kinds add nothing. Then recomputes progress. A null amount
  // (a cancelled dialog) only recomputes.
  QCoro::Task<void> logChallengeEntry(QString type, std::optional<double> amount);
  QCoro::Task<void> updateChallengeProgress();

 Q_SIGNALS:
  void changed();

 private:
  void onPartnerAuthChanged(const std::optional<auth::AuthUser>& user);
  void resetPartnerState();
  void listenPartnerSettings();
  void applyPartnerSettings(const cloud::DocumentSnapshot& snapshot);
  void listenIncomingRequests();
  void listenSentRequests();
  void listenPartnerStatus(const QString& partnerId);
  void applyPartnerDoc(const cloud::DocumentSnapshot& snapshot);
  void listenChatUnread();
  void applyChatUnread(const cloud::QuerySnapshot& snapshot);
  void listenBuddyChallenges();
  void listenNudges();
  // Runs an operation to its end without a caller, printing prefix + a failure.
  void startDetached(QCoro::Task<void> task, QString prefix);
  ChallengeInputs challengeInputs() const;
  cloud::DocumentStore& store() const { return *store_; }

  std::unique_ptr<BuddyTimerSource> timer_;
  MascotProvider& mascots_;
  StudyDataProvider& studyData_;
  QPointer<cloud::DocumentStore> store_;
  QPointer<auth::AuthService> auth_;
  Clock* clock_;
  NotificationService* notifications_;

  QMetaObject::Connection authSubscription_;
  cloud::ListenerRegistration settingsSubscription_;
  cloud::ListenerRegistration partnerDocSubscription_;
  cloud::ListenerRegistration incomingSubscription_;
  cloud::ListenerRegistration sentSubscription_;
  cloud::ListenerRegistration chatUnreadSubscription_;
  cloud::ListenerRegistration challengesSubscription_;
  cloud::ListenerRegistration nudgesSubscription_;

  QString uid_;
  bool studyPartnerEnabled_ = false;
  QStringList studyPartnerQuestions_;
  std::optional<QString> studyPartnerId_;
  QString partnerName_;
  QStringList blockedUsers_;
  bool studyPartnerChatEnabled_ = true;
  int maxPartnerChatsPerDay_ = 10;
  bool partnerChatEnabled_ = true;
  bool showStudyBuddyOrvy_ = true;
  bool muteStudyPartnerChat_ = false;
  qint64 studyPartnerChatLastRead_ = 0;
  bool hasUnread_ = false;
  std::optional<PartnerLiveStatus> partnerLiveStatus_;
  QList<PartnerRequest> incomingRequests_;
  QList<PartnerRequest> sentRequests_;
  std::vector<BuddyChallenge> challenges_;
  std::unique_ptr<ClockTimer> statusSyncTimer_;
  uint lastStatusHash_ = 0;
  qint64 nudgesListenStartMs_ = 0;
  QString currentSearch_;
};

// The buddy panel's Nudge with its process-wide 30 s cool-down (the moment of
// the last accepted nudge lives for the process, not stored). The message the
// panel shows, in white on its background.
struct NudgeOutcome {
  enum class Kind { Sent, CoolingDown, Failed };
  Kind kind = Kind::Sent;
  QString text;
};
QCoro::Task<NudgeOutcome> nudgeWithCooldown(PartnerProvider& provider);
// Forgets the last nudge (tests; a new process starts without one).
void resetNudgeCooldown();

}  // namespace orv
