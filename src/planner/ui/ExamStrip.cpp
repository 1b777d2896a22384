/*
 * Shows upcoming exams as a row of painted countdown cards that scrolls sideways.
 * ExamStrip::setExams drives it: it compares the new list with the one last shown, and only on a
 * difference deletes the cards, inserts fresh ones and shows or hides the strip. Each card keeps
 * its own copy of one exam and paints itself from it, so a changed exam means a new card, not an
 * updated one.
 */
#include "planner/ui/ExamStrip.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "common/ui/AppTheme.h"
#include "common/ui/Fonts.h"
#include "common/ui/Paint.h"
#include "common/ui/Widgets.h"

namespace orv::ui {

namespace {
// Compares position by position, so the same exams in another order count as a change.
bool sameExams(const QList<UpcomingExam>& a, const QList<UpcomingExam>& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i)
    if (a[i].date != b[i].date || a[i].days != b[i].days || !(a[i].task == b[i].task)) return false;
  return true;
}
}  // namespace

ExamCountdownCard::ExamCountdownCard(const UpcomingExam& exam, QWidget* parent) : QWidget(parent), exam_(exam) {
  setObjectName(QStringLiteral("examCountdownCard"));
  setFixedSize(sizeHint());
}

QString ExamCountdownCard::countdownText() const {
  return exam_.days == 0 ? QStringLiteral("D-Day") : QString::number(exam_.days);
}

void ExamCountdownCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ThemeColors& t = currentTheme();
  const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
  p.fillPath(roundedRect(r, 16), QColor(255, 255, 255, 10));
  p.setPen(QPen(QColor(255, 255, 255, 20), 1));
  p.drawPath(roundedRect(r, 16));

  const QColor color = QColor::fromRgba(exam_.task.color);
  const QRectF ring(r.center().x() - 36, 12, 72, 72);
  p.setPen(QPen(withAlpha(color, 0.18), 6, Qt::SolidLine, Qt::RoundCap));
  p.drawEllipse(ring);
  if (exam_.ringValue > 0) {
    p.setPen(QPen(color, 6, Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
    // therefore starts at the top (90 * 16) and a negative span runs clockwise: a ringValue of
    // 0.25 gives -1440, a quarter turn.
    p.drawArc(ring, 90 * 16, -int(std::round(exam_.ringValue * 360 * 16)));
  }
  p.setPen(t.text);
  if (exam_.days == 0) {
    p.setFont(uiFont(16, 800));
    p.drawText(ring, Qt::AlignCenter, countdownText());
  } else {
    p.setFont(uiFont(24, 800));
    // The number moves up by 8. The label's box loses 30 at its top, which lowers its centre by
    // 15, so the two lines share the ring without touching.
    p.drawText(ring.adjusted(0, -8, 0, -8), Qt::AlignCenter, countdownText());
    p.setFont(uiFont(10, 500));
    p.setPen(withAlpha(t.text, 0.6));
    p.drawText(ring.adjusted(0, 30, 0, 0), Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("days"));
  }
  const QFont titleFont = uiFont(12, 600);
  p.setFont(titleFont);
  p.setPen(t.text);
  const QRectF title(r.left() + 8, ring.bottom() + 10, r.width() - 16, 20);
  p.drawText(title, Qt::AlignCenter, QFontMetricsF(titleFont).elidedText(exam_.task.title, Qt::ElideRight, title.width()));
}

ExamStrip::ExamStrip(QWidget* parent) : QWidget(parent), scroll_(new QScrollArea(this)), row_(new QWidget) {
  setObjectName(QStringLiteral("upcomingExams"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  auto* header = new TextBlock(QStringLiteral("UPCOMING EXAMS"), this);
  header->setObjectName(QStringLiteral("upcomingExamsHeader"));
  header->setTextFont(uiFont(11, 800, 1.2));
  header->setColor(withAlpha(currentTheme().text, 0.6));
  col->addWidget(header);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setFixedHeight(140);
  scroll_->setWidgetResizable(true);
  scroll_->setFocusPolicy(Qt::NoFocus);  // a row of cards to look at, no Tab stop
  scroll_->viewport()->setAutoFillBackground(false);
  scroll_->setAutoFillBackground(false);
  row_->setAutoFillBackground(false);
  auto* h = new QHBoxLayout(row_);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(12);
  // This stretch stays the last item and keeps the cards to the left; setExams inserts at indexes
  // from 0, always before it.
  h->addStretch(1);
  scroll_->setWidget(row_);
  // Scrolled with the wheel: a second drag scroller inside the page's own would take its presses.
  scroll_->setProperty("orvDragScroll", true);
  col->addWidget(scroll_);
  // Hidden until setExams gets a list that is not empty.
  setVisible(false);
}

QList<ExamCountdownCard*> ExamStrip::cards() const { return row_->findChildren<ExamCountdownCard*>(); }

void ExamStrip::setExams(const QList<UpcomingExam>& exams) {
  // Skips the rebuild only if the visibility also fits the list already. isVisibleTo asks about
  // the strip's own state, so a hidden page around it does not force a rebuild.
  if (sameExams(exams, shown_) && !exams.isEmpty() == isVisibleTo(parentWidget())) return;
  shown_ = exams;
  auto* h = static_cast<QHBoxLayout*>(row_->layout());
  // Deleted at once, not later: the old cards must be out of the layout before the indexes below
  // are used, and cards() must not find them again.
  for (ExamCountdownCard* c : cards()) delete c;
  for (qsizetype i = 0; i < exams.size(); ++i) h->insertWidget(int(i), new ExamCountdownCard(exams[i], row_));
  setVisible(!exams.isEmpty());
}

}  // namespace orv::ui
