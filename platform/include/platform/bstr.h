/* Length-prefixed UTF-16 strings handed across library boundaries: a 4-byte byte length
 * just before the pointer, UTF-16LE code units, a terminating zero unit. The library that
 * hands one out allocates it here; the receiver frees it here. */
#ifndef PLATFORM_BSTR_H
#define PLATFORM_BSTR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
typedef char16_t* BSTR;
#else
typedef uint16_t* BSTR;
#endif

/* A copy of units code units of text (text may be null to get zeros); null when out of memory. */
#ifdef __cplusplus
BSTR PortoraAllocString(const char16_t* text, uint32_t units);
#else
BSTR PortoraAllocString(const uint16_t* text, uint32_t units);
#endif
/* Null is allowed. */
void PortoraFreeString(BSTR text);
/* Code units, without the terminating zero; 0 for null. */
uint32_t PortoraStringLength(BSTR text);

#ifdef __cplusplus
}
#endif

#endif
