// SPDX-License-Identifier: MIT
#pragma once

/** Where the record file lives. */
enum TRecordPlace {
    rpBesideExe,  // AppPath: the game's own folder
    rpDataFolder, // the player's data folder, for a game installed where players cannot write
};
/** Chosen by the build (PENDRIX_RECORD_IN_DATA_FOLDER); tests set it. */
extern TRecordPlace RecordPlace;

/** Reads BestCount from the record file; never reports an error. */
void LoadIniFile();
/**
 * Writes the record file, under a lock beside it. A better record stored meanwhile by another
 * run becomes BestCount first; a stored value that is no record (no number, or 0 or less) is kept
 * unless BestCount is a record. A key that holds its value already is not written. In the data folder, the folder is made first if it is missing.
 * A failed write raises Exception.
 */
void SaveIniFile();
