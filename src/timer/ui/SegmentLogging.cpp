#include "timer/ui/SegmentLogging.h"

#include <QPointer>

#include "common/ui/Icons.h"
#include "common/ui/Overlay.h"
#include "common/ui/ScreenGuard.h"
#include "studylog/BreaksProvider.h"
#include "studylog/StudyDataProvider.h"
#include "timer/TimerProvider.h"
#include "timer/ui/BreakLogDialog.h"

namespace orv {

namespace {
constexpr int kSessionLoggedMs = 3000;
const QColor kLoggedGreen(0x22, 0xC5, 0x5E);
}  // namespace

void showSessionLogged(QWidget* context, const SessionLoggedNotice& notice) {
  ui::SnackMessage* snack = ui::showSnack(context, notice.title, kSessionLoggedMs);
  if (!snack) return;
  snack->setObjectName(QStringLiteral("sessionLoggedSnack"));
  snack->setBadge(kLoggedGreen, int(ui::Icon::Check));
  snack->setSubtitle(notice.lengthText);
}

void installTimerSlots(TimerProvider& timer, StudyDataProvider& studyData, BreaksProvider& breaks, QWidget* context) {
  // The holders live for the run; the guards keep a late call harmless at exit.
  QPointer<TimerProvider> t(&timer);
  QPointer<StudyDataProvider> study(&studyData);
  QPointer<BreaksProvider> log(&breaks);
  QPointer<QWidget> shell(context);

  timer.onSubjectSecond = [study](const QString& subjectId, const QString& dayKey) {
    if (study) study->addSubjectSecond(subjectId, dayKey);
  };
  timer.onSubjectSeconds = [study](const QString& subjectId, const QString& dayKey, qint64 seconds) {
    if (study) study->addSubjectSeconds(subjectId, dayKey, seconds);
  };
  timer.onSessionComplete = [t, study, shell](qint64 seconds, const QDateTime& start, const QDateTime& end) {
    if (!t || !study) return;
    // The day key as it stands now: during the rollover still the closing day.
    const SessionLoggedNotice notice =
        study->logTimerSession(seconds, start, end, t->currentDayKey, t->selectedSubjectId);
    if (ui::isMounted(shell)) showSessionLogged(shell, notice);
  };
  timer.onBreakDetected = [t, log, shell](qint64 gapSeconds) {
    if (!t || !log || !ui::isMounted(shell)) return;
    showBreakLogDialog(shell, *log, gapSeconds, [t] { return t ? t->currentDayKey : QString(); });
  };
}

}  // namespace orv
