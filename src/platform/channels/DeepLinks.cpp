/*
 * Picks links out of command-line arguments by scheme alone; whether one carries a usable room
 * code is decided separately, by joinCodeFromLink.
 */
#include "platform/channels/DeepLinks.h"

#include <QUrl>
#include <QUrlQuery>

namespace orv::channels {

bool isValidJoinCode(const QString& code) {
  if (code.size() != 6) return false;
  for (const QChar c : code) {
    const char16_t u = c.unicode();
    // Plain ASCII ranges: lower case and other scripts' letters fail, so callers upper-case first.
    if (!((u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9'))) return false;
  }
  return true;
}

std::optional<QString> joinCodeFromLink(const QString& link) {
  const QUrl url(link.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty()) return std::nullopt;
  bool isJoin = url.host() == QLatin1String("join");
  if (!isJoin) isJoin = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts).contains(QLatin1String("join"));
  if (!isJoin) return std::nullopt;
  const QUrlQuery query(url);
  if (!query.hasQueryItem(QStringLiteral("code"))) return std::nullopt;
  // Decoding comes before trimming, so "%20abc123" becomes "ABC123".
  const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded).trimmed().toUpper();
  if (!isValidJoinCode(code)) return std::nullopt;
  return code;
}

QStringList linksFromArguments(const QStringList& arguments) {
  QStringList links;
  for (const QString& a : arguments) {
    const QUrl url(a, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (url.isValid() && (scheme == QLatin1String(kLinkScheme) || scheme == QLatin1String("http") ||
                          scheme == QLatin1String("https")))
      links.append(a);
  }
  return links;
}

IncomingLinks& IncomingLinks::instance() {
  static IncomingLinks* links = new IncomingLinks(nullptr);  // lives for the process
  return *links;
}

}  // namespace orv::channels
