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
 * run becomes BestCount first; a stored value that is no number is kept unless BestCount is a
 * record. In the data folder, the folder is made first if it is missing.
 * A failed write raises Exception.
 */
void SaveIniFile();
