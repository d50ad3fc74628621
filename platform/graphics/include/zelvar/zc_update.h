#ifndef ZELVAR_ZC_UPDATE_H
#define ZELVAR_ZC_UPDATE_H
/* The graphics system's calls for update, display, drivers, driver options and device information.
 * A driver segment is "/driver/<type>/<instance>"; window types and "image" draw with the software
 * renderer, "null" draws nothing. */
#include "zelvar/zc_types.h"

#include <stdbool.h>

ZC_BEGIN_DECLS

/* Draws every driver whose scene changed since its last complete draw (drivers with the option
 * "isolated" only through ZC_Update_One_Display). */
ZC_API void ZC_Update_Display(void);
/* Draws one driver segment ("." when it is open); an image driver is drawn even when unchanged. */
ZC_API void ZC_Update_One_Display(const char* driver);
/* The same within a time budget in seconds; false when the budget ran out (or an event checker
 * interrupted): what was drawn stays, and the next update draws the driver again from the start. */
ZC_API bool ZC_Update_Display_Timed(double seconds);
ZC_API bool ZC_Update_One_Display_Timed(const char* driver, double seconds);

/* "redraw everything", "compute bounding volume", "clear stats"; other words ("inspect", "unset redraw",
 * "refresh, compile only", "set shadow regeneration", …) are kept as flags without effect. */
ZC_API void ZC_Control_Update(const char* segment, const char* text);
ZC_API void ZC_Control_Update_By_Key(ZC_KEY key, const char* text);

/* Driver options of the open segment or of the segment a path names (created when absent). */
ZC_API void ZC_Set_Driver_Options(const char* options);
ZC_API void ZC_QSet_Driver_Options(const char* segment, const char* options);
ZC_API void ZC_UnSet_Driver_Options(void);
ZC_API void ZC_QUnSet_Driver_Options(const char* segment);
ZC_API void ZC_UnSet_One_Driver_Option(const char* name);
ZC_API void ZC_QUnSet_One_Driver_Option(const char* segment, const char* name);
ZC_API void ZC_Show_Driver_Options(char* options);
ZC_API void ZC_Show_One_Driver_Option(const char* name, char* value);
/* The net value along a key path (count 0: the open segment); false when it is set nowhere. */
ZC_API bool ZC_PShow_One_Net_Driver_Option(int count, const ZC_KEY* keys, const char* name, char* value);

/* "pixels" ("W,H"), "size" ("w,h" in cm), "resolution", "phong lighting", "quick moves method",
 * "alive", "segments" (drawn by the last update), "driver type". The driver may be given by any
 * segment below it. An empty text for an unknown item. */
ZC_API void ZC_Show_Device_Info(const char* driver, const char* item, char* info);
ZC_API void ZC_Show_Device_Info_By_Key(ZC_KEY key, const char* item, char* info);

ZC_END_DECLS

#endif
