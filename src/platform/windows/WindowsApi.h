// SPDX-License-Identifier: MIT
// The Windows API for the record file's Windows paths, only where it is built for Windows.
#pragma once

#ifdef _WIN32
// Only the file API: the full header would also declare a Sleep() of its own.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif
