/* Oxlib: the name-hash library. One plain C function, so that any build of the library
 * (ours or another one put beside the program) can stand in for another. */
#ifndef OXLIB_H
#define OXLIB_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(OXLIB_BUILDING)
#    define OXLIB_API __declspec(dllexport)
#  else
#    define OXLIB_API __declspec(dllimport)
#  endif
#  define OXLIB_CALL __cdecl
#else
#  define OXLIB_API __attribute__((visibility("default")))
#  define OXLIB_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The 32-bit hash of the NUL-terminated 8-bit text `name`: FNV-1a over the bytes before the NUL,
 * with no folding of case or separators. GetHash("") is 0x811C9DC5, GetHash("a") is 0xE40C292C. */
OXLIB_API uint32_t OXLIB_CALL GetHash(const char *name);

#ifdef __cplusplus
}
#endif

#endif
