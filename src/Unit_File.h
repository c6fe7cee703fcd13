// SPDX-License-Identifier: MIT
#pragma once

/** Reads BestCount from the record file; never reports an error. */
void LoadIniFile();
/** Writes the record file; a failed write raises Exception. */
void SaveIniFile();
