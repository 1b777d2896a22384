/*
 * Makes the page for a support ticket's conversation, either through the caller's factory or as a
 * simple built-in page with a back button, the title and the ticket id.
 */
#include "notifications/ui/SupportThreadLink.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/ui/Navigator.h"

namespace orv {

namespace {
QWidget* placeholder(const QString& ticketId, const QString& title) {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("supportThreadPlaceholder"));
  page->setAutoFillBackground(true);
  page->setStyleSheet(QStringLiteral("#supportThreadPlaceholder { background: #0A0A14; }"));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(16, 12, 16, 16);
  auto* back = new QPushButton(QStringLiteral("‹ Back"), page);
  back->setFlat(true);
  back->setStyleSheet(QStringLiteral("color: white; font-size: 14px; text-align: left;"));
  // The page is the connection's context, so the connection ends with it. The navigator is looked
  // up at the click because the page is not inside one while it is being built.
  QObject::connect(back, &QPushButton::clicked, page, [page] {
    if (auto* nav = Navigator::of(page)) nav->popRouteOf(page);
  });
  auto* heading = new QLabel(title, page);
  heading->setTextFormat(Qt::PlainText);
  heading->setStyleSheet(QStringLiteral("color: white; font-size: 18px; font-weight: 700;"));
  auto* note = new QLabel(QStringLiteral("Ticket ") + ticketId, page);
  note->setTextFormat(Qt::PlainText);
  note->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.6);"));
  layout->addWidget(back, 0, Qt::AlignLeft);
  layout->addWidget(heading);
  layout->addWidget(note);
  layout->addStretch();
  return page;
}
}  // namespace

// An empty std::function tests false and selects the placeholder, which ignores adminView and
// comes back without a parent, for the caller to place.
QWidget* createSupportThreadScreen(const SupportThreadScreenFactory& factory, const QString& ticketId,
                                   const QString& title, bool adminView) {
  if (factory) return factory(ticketId, title, adminView);
  return placeholder(ticketId, title);
}

}  // namespace orv
