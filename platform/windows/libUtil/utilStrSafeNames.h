// mingw-w64's C runtime declares its own secure-CRT functions under the names
// libUtil/utilStrSafe.h uses, with other signatures and other behaviour (they
// empty the destination and call the invalid-parameter handler where ours cut
// or check). Its headers are included first, once, and then our functions are
// renamed, so every caller keeps the project's semantics.
#pragma once

#ifndef _POSIX_THREAD_SAFE_FUNCTIONS
#define _POSIX_THREAD_SAFE_FUNCTIONS 200112L  // gmtime_r and localtime_r
#endif
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wchar.h>

// Times after January 2038 need a 64-bit time_t. mingw-w64 gives 32-bit
// Windows a 32-bit one unless __MINGW_USE_VC2005_COMPAT is defined, which
// cmake/mingw-i686.cmake does for everything the Windows build compiles.
static_assert(sizeof(time_t) == 8, "time_t must be 64-bit (see cmake/mingw-i686.cmake)");

#define memcpy_s util_memcpy_s
#define strcpy_s util_strcpy_s
#define strncpy_s util_strncpy_s
#define strcat_s util_strcat_s
#define sprintf_s util_sprintf_s
#define vsprintf_s util_vsprintf_s
#define _scprintf util_scprintf
#define _vscprintf util_vscprintf
#define _vscprintf_p util_vscprintf_p
#define strtok_s util_strtok_s
#define fopen_s util_fopen_s
#define ctime_s util_ctime_s
#define gmtime_s util_gmtime_s
#define _MarkAllocaS util_MarkAllocaS
#define _freea util_freea
#undef _malloca
