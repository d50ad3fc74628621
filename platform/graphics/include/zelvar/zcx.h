#ifndef ZELVAR_ZCX_H
#define ZELVAR_ZCX_H
/* Extensions beyond the ZC_ calls: for hosts and tests, and for the library's own walkers and teardown. */
#include "zelvar/zc_types.h"

#include <stdbool.h>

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
/* A registered window that is an X11 window: handle is its X Window id cast to a pointer (the same
 * value in "use window id"), display the Xlib Display* it lives on. From then on each update of a
 * driver bound to it also shows the picture in the X window (through MIT-SHM where the server shares
 * memory with us, XPutImage otherwise); a null display stops that. A host:
 *   - calls ZCX_Register_Window (handle, width, height) on each ConfigureNotify that changes the size,
 *     then updates the view (the binding to the display stays);
 *   - calls ZCX_Present_Window (handle) on Expose;
 *   - unregisters the window (size 0) before it destroys the window or closes the display.
 * 1 on success; 0 with a report when the handle is not registered, names no window on that display,
 * has a visual that is not true-colour, or the graphics system was built without X11. */
ZC_API int ZCX_Set_Window_Display(void* handle, void* display);
/* Shows the window's last picture again in its X window without drawing (on Expose). 0 when the window
 * is on no X display or nothing was drawn at its present size. */
ZC_API int ZCX_Present_Window(void* handle);
/* From an event checker or a draw-time callback: ends the running update as unfinished. */
ZC_API void ZCX_Interrupt_Update(void);
/* Writes the picture of a driver's last update to a file: PPM when the name ends in ".ppm", JPEG
 * (baseline, no alpha) when it ends in ".jpg" or ".jpeg", PNG otherwise; the ending in either case.
 * False (with a report) when the driver has drawn nothing or the file cannot be written; for the
 * latter, the report gives the system's reason and errno holds it (0 when there is none, such as an
 * encoder's failure). */
ZC_API int ZCX_Write_Driver_Picture(const char* driver, const char* file);

/* ---- Text --------------------------------------------------------------------------------------
 * The font raster text is drawn with: null or "" for fontconfig's sans-serif face (the default),
 * "off" for the built-in stroke font only, otherwise a font file FreeType reads. A font that cannot be
 * loaded gives one warning and the stroke font. Vector output always uses the stroke font. Takes
 * effect for text drawn and measured from then on. */
ZC_API void ZCX_Set_Text_Font(const char* file);

/* ---- The scene tree ------------------------------------------------------------------------------
 * A readable listing of the subtree at key (a segment or any item): one line per item, indented two
 * blanks per level (past 64 levels, 128 blanks and the level in brackets), "name [key]" for segments
 * and "type [key]" for other items, includes and styles with their targets (a path of over 512
 * bytes as "..." and its end, with the target's key), so that its size grows with the tree.
 * flags: ZCX_DUMP_ATTRIBUTES adds the local attribute classes and user option names of each item.
 * Writes at most capacity - 1 bytes and a terminator (out may be null with capacity 0) and returns
 * the length of the whole listing; -1 when the key names nothing. */
#define ZCX_DUMP_ATTRIBUTES 1
ZC_API long ZCX_Dump_Tree(ZC_KEY key, int flags, char* out, long capacity);
/* Deletes what the count keys name, leaving the tree as ZC_Delete_By_Key on each in turn would, in one
 * pass over each owner's children (deleting many children of one segment one by one costs the square of
 * their number). Every key is looked up first and a key that names nothing is reported as
 * ZC_Delete_By_Key reports it; an item inside another of them goes with that one. */
ZC_API void ZCX_Delete_By_Keys(long count, const ZC_KEY* keys);
/* Deletes the segments that the includes of the segment at key and of its subsegments name, and those
 * that they include in turn, but none that anything else still draws: a segment stays when an include
 * or style outside what goes names it or a segment it lies in. With with_segment set, the segment
 * itself goes too, in the same deletion; what inside it is still included from elsewhere is moved
 * beside it first (under its own name when that is free there, else unnamed). A model's teardown:
 * one walk of what goes and one pass over each owner's children. */
ZC_API void ZCX_Delete_Included_Segments(ZC_KEY key, int with_segment);
/* A failed read's undo. The mark is where the creation of items stands now (items made later are past it);
 * the deletion takes every item below the segment at key that was made past the mark, in one pass,
 * whatever keys it was given since, leaving the subtree of the segment at except (-1: none) as it is. */
ZC_API long ZCX_Show_Creation_Mark(void);
ZC_API void ZCX_Delete_Made_Since(ZC_KEY key, long mark, ZC_KEY except);
/* What a read sets on the segment it reads into, taken back with the rest: a copy of the segment's own
 * attributes, user data and local definitions (a handle > 0; 0 when the key names no segment, which is
 * not reported). Ending it puts the copy back when restore is nonzero and the segment is still there, and
 * forgets it either way. */
ZC_API long ZCX_Keep_Segment_State(ZC_KEY key);
ZC_API void ZCX_End_Kept_Segment_State(long handle, int restore);
/* The arena the scene's small objects come from: bytes of live objects, and bytes taken from the heap
 * for it, which the heap's own figures count as in use. Both 0 when the arena is bypassed (under the
 * sanitizers). Either pointer may be null. */
ZC_API void ZCX_Show_Small_Object_Memory(long* in_use, long* held);

/* The ZMF metafile (zc_hardcopy.h) on text in memory: the metafile as a string (written whole, at most capacity bytes with a
 * terminator; the full length is returned, -1 on failure), and read from bytes. */
ZC_API long ZCX_Write_Metafile_Text(const char* segment, const char* options, char* out, long capacity);
ZC_API bool ZCX_Read_Metafile_Text(const char* text, long length, const char* segment, const char* options);


/* ---- For the platform's other libraries ---------------------------------------------------------
 * Sends one report through the error-handler list exactly as the graphics system's own reports go:
 * after the system options' class filters ("errors = (on, disable = (15/1))"). */
ZC_API void ZCX_Report_Error(int category, int specific, int severity, const char* message, const char* routine);
/* A segment's own name, quotes removed ("" for an unnamed one), however long the path to it. */
ZC_API void ZCX_Show_Segment_Name(ZC_KEY key, char* name);
/* A conditional style whose condition does not parse never applies. Warns (category 4, specific 4) for
 * each such style below segment and in what its includes and styles reach, once per style: one a
 * draw has met already is not said again, nor is one said here at a draw. How many there are; -1 (with a
 * report) when the key names no segment. */
ZC_API long ZCX_Note_Conditions_That_Never_Hold(ZC_KEY segment);
/* text, an option list, without its items of the named option, and with "option = value" after the
 * rest when value is not null: what a parse reads with that option changed alone. Written whole (at most
 * capacity - 1 bytes and a terminator; out may be null with capacity 0); returns the full length, -1
 * when text or option does not parse (option names one option). */
ZC_API long ZCX_Change_Option(const char* text, const char* option, const char* value, char* out, long capacity);
/* Bytes per pixel of an image format text exactly as ZC_Insert_Image reads it ("mapped 16" is 2; of
 * several layouts the last counts); 0 when it names none or is not a valid option list. */
ZC_API int ZCX_Image_Bytes_Per_Pixel(const char* format);
/* 1 when the image was inserted from compressed data that could not be decoded (its pixels are blank),
 * else 0 (an error for a key that names no image). */
ZC_API int ZCX_Image_Is_Blank(ZC_KEY key);
/* How many ZC_Begin_Shell_Selection calls are still waiting for their ZC_End_Shell_Selection. */
ZC_API int ZCX_Shell_Selection_Depth(void);
/* One bound on what a walk that expands includes may visit (the same the graphics system's own walks keep):
 * a floor plus a factor times what the scene below start stores, each segment and item counted once.
 * The first charge past it reports one warning (category 14, specific 13) naming what and the start
 * segment; that and later charges return 0, and the walk leaves the rest out. Handles nest. */
ZC_API long ZCX_Begin_Walk(ZC_KEY start, const char* what);   /* a handle > 0; 0 (with a report) when start names no segment */
ZC_API int ZCX_Walk_Segment(long walk);                       /* charges a segment entered: 1 while within the bound, 0 past it */
ZC_API int ZCX_Walk_Geometry(long walk, ZC_KEY geometry);     /* charges one geometry item by its size: 1 within, 0 past */
ZC_API int ZCX_Walk_Units(long walk, long units);             /* charges units of what a walker makes (below 0: none): 1 within, 0 past */
ZC_API int ZCX_Walk_Path(long walk, int count);               /* charges the length of the key path a walker asks about a segment by to the sum of chains: 1 within, 0 past */
ZC_API void ZCX_End_Walk(long walk);                          /* forgets the handle */
/* 1 when drawing leaves out what the segment at the head of the key path (innermost first, as the
 * PShow calls take it) holds: everything there is invisible and locked so, and nothing in it (styles
 * followed) could show again, as in a model's store of definitions. Walkers leave it out too: what it
 * holds is met where it is included. 0 otherwise, or with a report for a bad path. */
ZC_API int ZCX_PShow_Hidden_Under_Lock(int count, const ZC_KEY* keys);
/* The one depth every walk keeps (the graphics system's own walks too): levels below the start, each
 * subsegment, include or reference entered one. A walker that would go deeper leaves that out; the first
 * such call for a walk reports one warning (category 14, specific 13) naming what, the start and the limit. */
ZC_API int ZCX_Walk_Depth(long walk, long depth);              /* 1 while depth is within the limit, 0 past it */
ZC_API long ZCX_Walk_Depth_Limit(void);                        /* the limit itself */

/* ---- Recording the draw-time calls -----------------------------------------------------------
 * While a recorder is set, every ZIC_Draw_… call made during an update reports itself before it
 * draws: its name ("ZIC_Draw_Segment", "ZIC_Draw_DC_Polyline", …), the segment or geometry it draws
 * (-1 for points made by a callback or given in device coordinates), its points in device coordinates
 * (pixels, y up, device z; points a callback made in object space are transformed), their colours
 * (4 bytes each, null when the call has none), the rendition's clip (left, right, bottom, top) when
 * clipped is set, and the rendition's line weight (0 when the net one applies). Everything pointed
 * to is valid during the report only. A null recorder stops the reports. */
/* One draw-time call, as the recorder hears of it. */
typedef struct {
  const char* call;
  ZC_KEY key;
  int count;
  const float* points;
  const unsigned char* colors;
  int clipped;
  int clip[4];
  float line_weight;
} ZCX_Draw_Record;
typedef void (*ZCX_Draw_Recorder)(const ZCX_Draw_Record* record, void* user);
ZC_API void ZCX_Set_Draw_Recorder(ZCX_Draw_Recorder recorder, void* user);

ZC_END_DECLS

#endif
