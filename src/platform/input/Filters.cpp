// SPDX-License-Identifier: MIT
#include "platform/input/Filters.h"

#include <QCoreApplication>

#include <iterator>

void installFiltersInOrderMet(std::initializer_list<QObject *> filters)
{
    for (auto filter = std::rbegin(filters); filter != std::rend(filters); ++filter)
        QCoreApplication::instance()->installEventFilter(*filter);
}
