#ifndef ZELVAR_ZC_SYSTEM_H
#define ZELVAR_ZC_SYSTEM_H
/* The graphics system's calls for time, system options, string parsing and reset. */
#include "zelvar/zc_types.h"

ZC_BEGIN_DECLS

/* Seconds since the first call into the system, from a monotonic clock (or the source a test set). */
ZC_API void ZC_Show_Time(float* time);

/* System options, merged: "info", "warnings", "errors", "fatal errors" (= on | off |
 * (on, disable = (category/specific, …)), each replaced whole when set), "bounding volumes",
 * "update control", "event checker = <pointer>", and the host settings "default driver = <type>"
 * (where "?Picture" lies), "debug = (…)", "window size = (w, h)". A malformed text or an unknown
 * name is reported and changes nothing. */
ZC_API void ZC_Define_System_Options(const char* options);
ZC_API void ZC_Show_System_Options(char* options);
/* The value of one option ("on", "off", "on,disable=(104/419)"); "" when it is not set. */
ZC_API void ZC_Show_One_System_Option(const char* name, char* value);

/* The index-th field of text split at any delimiter character: 0 the first, -1 the last, -2 the one
 * before it. A text without a delimiter is one field. False (0) and "" when there is no such field. */
ZC_API int ZC_Parse_String(const char* text, const char* delimiters, int index, char* field);

/* Discards every segment, driver, alias, definition, callback name, handler, option and search; the
 * system starts afresh (system keys count from -2 again). */
ZC_API void ZC_Reset_System(void);

ZC_END_DECLS

#endif
