// SPDX-License-Identifier: MIT
#pragma once

/** Reads BestCount from the record file; never reports an error. */
void LoadIniFile();
/**
 * Writes the record file, under a lock beside it. A better record stored meanwhile by another
 * run becomes BestCount first. A failed write raises Exception.
 */
void SaveIniFile();
