#pragma once
// The back end's access rules for the cloud store (all of them in
// AccessRules.cpp). Install with EmbeddedDocumentStore::setAccessPolicy.
#include "platform/cloud/AccessPolicy.h"

namespace orv::backend {

class AccessRules final : public cloud::AccessPolicy {
 public:
  std::optional<QString> check(const cloud::AccessRequest& request) const override;
};

// True only for a claim "admin" holding the boolean true (a text "true" is no admin).
bool hasAdminClaim(const QVariantMap& claims);

}  // namespace orv::backend
