// SPDX-License-Identifier: MIT
// The Windows API, only where the game is built for Windows: the record's file calls and the
// keyboard's own state use it.
#pragma once

#ifdef _WIN32
// Without the rarely used parts, and without the min and max macros, which would break std::min.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif
