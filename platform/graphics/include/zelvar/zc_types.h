#ifndef ZELVAR_ZC_TYPES_H
#define ZELVAR_ZC_TYPES_H
/* Common declarations of the graphics system's C interface. Keys are long and stay within the 32-bit
 * range; user-index values are pointer-sized (long on LP64). Texts are UTF-8 unless a call says 16-bit
 * (unsigned short, UTF-16). */

#define ZC_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define ZC_BEGIN_DECLS extern "C" {
#define ZC_END_DECLS }
#else
#define ZC_BEGIN_DECLS
#define ZC_END_DECLS
#endif

ZC_BEGIN_DECLS

typedef long ZC_KEY;

/* The error handler: category, specific, severity (0 info, 1 warning, 2 error, 3 fatal), the message
 * lines and the routine stack. */
typedef void (*ZC_Error_Handler)(int category, int specific, int severity, int msg_count,
                                 const char* const* msgs, int stack_count, const char* const* stack);

ZC_END_DECLS

#endif
