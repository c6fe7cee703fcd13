// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

/**
 * The player's own data folder for a program, ending in "/": $XDG_DATA_HOME/<name>/, or
 * ~/.local/share/<name>/ when XDG_DATA_HOME is unset, empty or not an absolute path. Without
 * HOME, the home folder is the one the user database names.
 * Nothing is made or checked.
 */
QString UserDataPath(const QString &name);
