/*
 * Folds a C string into 32 bits, bytewise.
 */
#include "oxlib.h"

static const uint32_t kFnvOffsetBasis = 0x811C9DC5u;
static const uint32_t kFnvPrime = 0x01000193u;

uint32_t OXLIB_CALL GetHash(const char *name)
{
    uint32_t hash = kFnvOffsetBasis;
    /* Signed bytes from 0x80 up would sign-extend into the XOR. */
    for (const unsigned char *p = (const unsigned char *)name; *p != 0; ++p) {
        hash ^= *p;
        hash *= kFnvPrime;
    }
    return hash;
}
