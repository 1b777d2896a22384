#pragma once
// The cloud documents of administration and support, named in one place.
#include <QString>

namespace orv::adminpaths {

inline QString configApp() { return QStringLiteral("config/app"); }
inline QString roomReports() { return QStringLiteral("roomReports"); }
inline QString tickets() { return QStringLiteral("support_tickets"); }
inline QString ticket(const QString& id) { return tickets() + QLatin1Char('/') + id; }
inline QString ticketMessages(const QString& id) { return ticket(id) + QStringLiteral("/messages"); }

}  // namespace orv::adminpaths
