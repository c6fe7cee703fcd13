// SPDX-License-Identifier: MIT
#pragma once

#include <initializer_list>

class QObject;

/**
 * Installs application-wide event filters so that each event meets them in the order listed.
 * Qt hands an event to the filter installed last first, so the order is easy to get backwards
 * when each is installed on its own.
 */
void installFiltersInOrderMet(std::initializer_list<QObject *> filters);
