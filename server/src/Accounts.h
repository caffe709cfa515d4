#pragma once
// Accounts and sign-in: registration with a mail address and password (argon2id), bearer tokens that
// expire and renew once, logout, password reset and change, mail change, linking a mail login, and phone
// verification by SMS code. There is no mail or SMS service: the codes are written to the server log.
#include "Context.h"
#include "Router.h"

#include <optional>

namespace Tallowmere::Server {

// Who holds this bearer token (valid and not expired), for the router.
std::optional<Caller> Authenticate(ServerContext& ctx, const std::string& token);

void RegisterAccountRoutes(Router& router, ServerContext& ctx);

} // namespace Tallowmere::Server
