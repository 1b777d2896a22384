#pragma once
// Openers of the buddy's sheets and pages, for the panel's actions sheet.
#include <QColor>
#include <QString>

class QWidget;

namespace orv {

// BuddyChatScreen as a sheet of up to 85 % of the window's height.
void openBuddyChat(QWidget* context, const QColor& accent);
// BuddyChallengesScreen as a sheet of most of the window.
void openBuddyChallenges(QWidget* context);
// BuddyAnalyticsScreen, pushed as a page.
QWidget* createBuddyAnalyticsScreen(const QString& buddyId, const QString& buddyName);

}  // namespace orv
