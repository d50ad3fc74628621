#ifndef ZELVAR_ZCX_H
#define ZELVAR_ZCX_H
/* Extensions for hosts and tests; the library itself calls none of these. */
#include "zelvar/zc_types.h"

ZC_BEGIN_DECLS

/* Replaces the clock behind ZC_Show_Time; null restores the monotonic clock. */
typedef double (*ZCX_Time_Source)(void);
ZC_API void ZCX_Set_Time_Source(ZCX_Time_Source source);

/* ---- Windows and pictures (drivers) ------------------------------------------------------------
 * A host "window": a handle the driver option "use window id = (default = <handle>)" names, with a
 * size in pixels; each update of a driver bound to it leaves RGBA rows (top to bottom) readable
 * through ZCX_Window_Pixels. A size of 0 forgets the window. */
ZC_API void ZCX_Register_Window(void* handle, int width, int height);
ZC_API const unsigned char* ZCX_Window_Pixels(void* handle);
/* From an event checker or a draw-time callback: ends the running update as unfinished. */
ZC_API void ZCX_Interrupt_Update(void);
/* Writes the picture of a driver's last update to a file: PPM when the name ends in ".ppm", PNG
 * otherwise. False (with a report) when the driver has drawn nothing or the file cannot be written. */
ZC_API int ZCX_Write_Driver_Picture(const char* driver, const char* file);

ZC_END_DECLS

#endif
