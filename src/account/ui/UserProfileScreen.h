#pragma once
// The profile screen of a user (the signed-in user or another), pushed as a route.
#include <QString>

class QWidget;

namespace orv {

QWidget* createUserProfileScreen(const QString& uid);

}  // namespace orv
