#pragma once
// What the admin and support screens are given: the store, the account service
// and the functions client (none owned), from the app or a test.
#include "admin/AdminService.h"
#include "admin/SupportService.h"

namespace orv {
namespace auth {
class AuthService;
}

struct AdminDeps {
  cloud::DocumentStore* store = nullptr;
  auth::AuthService* auth = nullptr;
  functions::Functions* functions = nullptr;
  AdminService admin() const { return AdminService(functions, store); }
  SupportService support() const { return SupportService(store, auth); }
};

}  // namespace orv
