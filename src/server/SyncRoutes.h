#pragma once

#include "server/RouteDependencies.h"

namespace vorrata {

/**
 * Registers the routes by which phones pair and sync on `router`: ping, pair, register and
 * edits. The dependencies must outlive the router.
 */
void addSyncRoutes(Router& router, const RouteDependencies& dependencies);

} // namespace vorrata
