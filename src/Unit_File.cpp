// SPDX-License-Identifier: MIT
#include "Unit_File.h"

void LoadIniFile()
{
}

void SaveIniFile()
{
}
