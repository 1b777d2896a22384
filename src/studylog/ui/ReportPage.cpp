/*
 * Keeps a page current by throwing away its whole column and building it again. Requests pass
 * through pending_, so a burst of them costs one rebuild; rebuildNow empties column_, counts the
 * build and calls the subclass's build(). headerRow makes a navigation row that a build can add to
 * the column.
 */
#include "studylog/ui/ReportPage.h"

#include <QTimer>
#include <QVBoxLayout>

#include "studylog/ui/ReportWidgets.h"

namespace orv::ui {

ReportPage::ReportPage(QWidget* parent) : QWidget(parent) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(16, 12, 16, 28);
  column_->setSpacing(14);
}

void ReportPage::scheduleRebuild() {
  if (pending_) return;
  pending_ = true;
  // With this as context the queued call is dropped if the page dies first. The inner check covers
  // a rebuildNow that ran in the meantime: pending_ is then false and the call does nothing.
  QTimer::singleShot(0, this, [this] {
    if (pending_) rebuildNow();
  });
}

void ReportPage::rebuildNow() {
  // Cleared before build(), so a scheduleRebuild made during the build queues another pass instead
  // of being swallowed.
  pending_ = false;
  clearLayout(column_);
  ++builds_;
  build();
}

QHBoxLayout* ReportPage::headerRow(const QString& title, const QString& subtitle, bool forwardEnabled,
                                   const QString& shareTooltip, std::function<void()> back,
                                   std::function<void()> forward, std::function<void()> share) {
  auto* row = new QHBoxLayout;
  auto* prev = new GlyphButton(Glyph::Back, QStringLiteral("Previous"), this, 40);
  prev->setObjectName(QStringLiteral("previousButton"));
  connect(prev, &GlyphButton::clicked, this, std::move(back));
  row->addWidget(prev);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  auto* titleRow = new QHBoxLayout;
  // The two stretches centre title and share button as a pair.
  titleRow->addStretch();
  auto* t = textLabel(title, 18, 800, Qt::white, this);
  t->setObjectName(QStringLiteral("reportTitle"));
  titleRow->addWidget(t);
  auto* shareButton = new GlyphButton(Glyph::Share, shareTooltip, this, 34);
  shareButton->setObjectName(QStringLiteral("shareButton"));
  connect(shareButton, &GlyphButton::clicked, this, std::move(share));
  titleRow->addWidget(shareButton);
  titleRow->addStretch();
  titles->addLayout(titleRow);
  if (!subtitle.isEmpty()) {
    auto* s = textLabel(subtitle, 13, 500, QColor(255, 255, 255, 140), this);
    s->setObjectName(QStringLiteral("reportRange"));
    s->setAlignment(Qt::AlignCenter);
    titles->addWidget(s);
  }
  row->addLayout(titles, 1);
  auto* next = new GlyphButton(Glyph::Forward, QStringLiteral("Next"), this, 40);
  next->setObjectName(QStringLiteral("nextButton"));
  next->setEnabledLook(forwardEnabled);
  connect(next, &GlyphButton::clicked, this, std::move(forward));
  row->addWidget(next);
  return row;
}

}  // namespace orv::ui
