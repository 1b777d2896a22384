#pragma once
// Openers of the buddy's sheets and pages, for the panel's actions sheet.
#include <QColor>
#include <QString>

#include "buddy/ui/BuddyUi.h"

class QWidget;

namespace orv {

class PartnerProvider;

// BuddyChatScreen as a sheet of up to 85 % of the window's height.
// recall: where a deck shared in the chat is imported (none: no import).
void openBuddyChat(PartnerProvider& partner, QWidget* context, const QColor& accent,
                   buddyui::RecallSource recall);
// BuddyChallengesScreen as a sheet of most of the window.
void openBuddyChallenges(PartnerProvider& partner, QWidget* context, const QColor& accent);
// BuddyAnalyticsScreen, pushed as a page.
QWidget* createBuddyAnalyticsScreen(PartnerProvider& partner, const QString& buddyId, const QString& buddyName,
                                    const QColor& accent);

}  // namespace orv
