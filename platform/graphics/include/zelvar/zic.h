#ifndef ZELVAR_ZIC_H
#define ZELVAR_ZIC_H
/* Draw-time calls: what a function attached at a callback point ("draw segment = name", …) may ask and
 * draw while an update runs. Every pointer handed to a callback is valid during the call only, except
 * the copies made with ZIC_New_Rendition, ZIC_Copy_Segment_Info and ZIC_New_Text_Info, which stay
 * valid until freed.
 *
 * Device coordinates: pixels with y up, z from 0 (in front) to ZIC_Show_Current_Z_Max (behind
 * everything drawn). */
#include "zelvar/zc_types.h"

#include <stdbool.h>

ZC_BEGIN_DECLS

typedef struct zic_rendition_s zic_rendition_s;
typedef struct ZIC_Segment_Info_s ZIC_Segment_Info_s;
typedef struct ZIC_Geometry_s ZIC_Geometry_s;
typedef struct ZIC_Text_Info_s ZIC_Text_Info_s;

/* A point in device coordinates. */
typedef struct {
  float x, y, z;
} zic_dc_point;
/* A colour of four 8-bit channels. */
typedef struct {
  unsigned char r, g, b, a;
} zic_rgba;
/* The plane a x + b y + c z + d = 0. */
typedef struct {
  float a, b, c, d;
} zic_plane;
/* A rectangle of pixels, in the order the graphics system gives window extents. */
typedef struct {
  int left, right, bottom, top;
} zic_int_rectangle;

/* Signatures by callback point. */
typedef void (*ZIC_Segment_Routine)(const zic_rendition_s*, const ZIC_Segment_Info_s*);   /* draw segment, draw segment tree */
typedef void (*ZIC_Geometry_Routine)(const zic_rendition_s*, const ZIC_Geometry_s*);      /* draw 3d geometry, polyhedron, polyline, polygon */
typedef void (*ZIC_DC_Polyline_Routine)(const zic_rendition_s*, int, const zic_dc_point*); /* draw dc polyline, edges, cut line */
typedef void (*ZIC_DC_Marker_Routine)(const zic_rendition_s*, const zic_dc_point*);       /* draw dc marker */
/* draw dc reshaded triangle: corners, their colours, the face's plane in device space, texture
 * parameters (width per corner) and flags. */
typedef void (*ZIC_Reshaded_Triangle_Routine)(const zic_rendition_s*, const zic_dc_point*, const zic_rgba*,
                                              const zic_plane*, const float*, int, int);
typedef void (*ZIC_Text_Routine)(const zic_rendition_s*, const ZIC_Text_Info_s*);         /* draw text */
typedef void (*ZIC_Window_Routine)(const zic_rendition_s*, const zic_int_rectangle*);     /* draw window */
/* Called with the system option "event checker = <name>" every 100 segments of an update. */
typedef void (*ZIC_Event_Checker)(const zic_rendition_s*);

/* ---- default drawing ------------------------------------------------------------------------ */
/* The segment's geometry and subsegments as the update would draw them (also from a copy, later). */
ZC_API void ZIC_Draw_Segment(const zic_rendition_s* r, const ZIC_Segment_Info_s* info);
ZC_API void ZIC_Draw_Window(const zic_rendition_s* r, const zic_int_rectangle* extent);
ZC_API void ZIC_Draw_3D_Geometry(const zic_rendition_s* r, const ZIC_Geometry_s* g);
ZC_API void ZIC_Draw_3D_Polyline(const zic_rendition_s* r, const ZIC_Geometry_s* g);
ZC_API void ZIC_Draw_3D_Polygon(const zic_rendition_s* r, const ZIC_Geometry_s* g);
ZC_API void ZIC_Draw_3D_Polyhedron(const zic_rendition_s* r, const ZIC_Geometry_s* g);
/* One text as the update would draw it, at the position the information holds (also from a copy). */
ZC_API void ZIC_Draw_Text(const zic_rendition_s* r, const ZIC_Text_Info_s* info);
/* In the rendition's line colour and weight. */
ZC_API void ZIC_Draw_DC_Polyline(const zic_rendition_s* r, int count, const zic_dc_point* points);
/* In the rendition's face colour. */
ZC_API void ZIC_Draw_DC_Triangle(const zic_rendition_s* r, const zic_dc_point* points);
ZC_API void ZIC_Draw_DC_Gouraud_Triangle(const zic_rendition_s* r, const zic_dc_point* points, const zic_rgba* colors);
/* The default of "draw dc reshaded triangle": the triangle with its corner colours (plane, parameters
 * and flags are accepted as given). */
ZC_API void ZIC_Draw_DC_Reshaded_Triangle(const zic_rendition_s* r, const zic_dc_point* points, const zic_rgba* colors,
                                          const zic_plane* plane, const float* params, int width, int flags);

/* ---- renditions and copies ------------------------------------------------------------------ */
ZC_API zic_rendition_s* ZIC_New_Rendition(const zic_rendition_s* r);
ZC_API void ZIC_Free_Rendition(zic_rendition_s* r);
ZC_API void ZIC_Set_Line_Weight(zic_rendition_s* r, float pixels);
ZC_API void ZIC_Set_Face_Displacement(zic_rendition_s* r, int displacement);
ZC_API void ZIC_Set_Clipping(zic_rendition_s* r, int left, int right, int bottom, int top);
ZC_API ZIC_Segment_Info_s* ZIC_Copy_Segment_Info(const ZIC_Segment_Info_s* info);
ZC_API void ZIC_Free_Segment_Info(ZIC_Segment_Info_s* info);
ZC_API ZIC_Text_Info_s* ZIC_New_Text_Info(const ZIC_Text_Info_s* info);
ZC_API void ZIC_Free_Text_Info(ZIC_Text_Info_s* info);
/* Moves the text's start on its baseline to device coordinates. */
ZC_API void ZIC_Set_Text_Position(ZIC_Text_Info_s* info, float x, float y, float z);
ZC_API ZIC_Geometry_s* ZIC_New_Polyline(int count, const float* points);
ZC_API ZIC_Geometry_s* ZIC_New_Polygon(int count, const float* points);
ZC_API void ZIC_Free_Geometry(ZIC_Geometry_s* g);
ZC_API zic_rgba ZIC_Pack_RGBAS32(unsigned char r, unsigned char g, unsigned char b, unsigned char a);

/* ---- queries -------------------------------------------------------------------------------- */
/* The start of the text on its baseline (device coordinates), the baseline over the whole text in
 * pixels, the font size in pixels and the number of characters. */
ZC_API void ZIC_Show_Text_Position(const ZIC_Text_Info_s* info, float* x, float* y, float* z);
ZC_API void ZIC_Show_Text_Baseline(const ZIC_Text_Info_s* info, float* x, float* y, float* z);
ZC_API float ZIC_Show_Text_Final_Font_Size(const ZIC_Text_Info_s* info);
ZC_API int ZIC_Show_Text_Length(const ZIC_Text_Info_s* info);
ZC_API ZC_KEY ZIC_Show_Segment_Key(const ZIC_Segment_Info_s* info);
/* The key path of the drawing position, innermost first; count is set to the number of keys. */
ZC_API void ZIC_Show_Segment_Path(const zic_rendition_s* r, int* count, ZC_KEY* keys);
ZC_API ZC_KEY ZIC_Show_Geometry_Key(const ZIC_Geometry_s* g);
ZC_API ZC_KEY ZIC_Show_Original_Geometry_Key(const ZIC_Geometry_s* g);
/* The segment a relative path ("..", "../a/b") names from a segment, without making anything; -1 when
 * there is none or the path is not relative. */
ZC_API ZC_KEY ZIC_Find_Relative_Segment(ZC_KEY segment, const char* path);
/* ZC_Compute_Transform_By_Path while the rendition draws ("outer pixels" included); false otherwise. */
ZC_API bool ZIC_Compute_Transform_By_Path(const zic_rendition_s* r, int count, const ZC_KEY* keys, const char* from,
                                          const char* to, float* matrix);
/* The segment that holds the geometry; -1 for geometry the system made while drawing (cut caps). */
ZC_API ZC_KEY ZIC_Get_Geometry_Owner(const ZIC_Geometry_s* g);
ZC_API bool ZIC_Show_User_Index(const zic_rendition_s* r, long index, long* value);
ZC_API bool ZIC_Show_One_User_Option_By_Key(ZC_KEY key, const char* name, char* value);
/* Bits: 0x1 faces, 0x2 edges, 0x4 markers, 0x8 text, 0x10 images, 0x20 windows, 0x40 lights,
 * 0x80 cutting planes, 0x400 vertices, 0x2000 lines. */
ZC_API int ZIC_Show_Visibility(const zic_rendition_s* r);
ZC_API float ZIC_Show_Line_Weight(const zic_rendition_s* r);
ZC_API float ZIC_Show_Edge_Weight(const zic_rendition_s* r);
ZC_API void ZIC_Show_Face_Material_Diffuse_Color(const zic_rendition_s* r, float* rgb);
/* Object → device for the drawing position (row vectors, 16 floats). */
ZC_API void ZIC_Show_Transform_Matrix(const zic_rendition_s* r, float* matrix);
/* Object → world for the drawing position: the net modelling matrix (row vectors, 16 floats). */
ZC_API void ZIC_Show_Modelling_Matrix(const zic_rendition_s* r, float* matrix);
ZC_API bool ZIC_Compute_Matrix_Inverse(const float* matrix, float* inverse);
ZC_API void ZIC_Compute_Transformed_Points(int count, const float* points, const float* matrix, float* out);
ZC_API float ZIC_Show_Camera_Field_Width(const zic_rendition_s* r);
ZC_API float ZIC_Show_Camera_Field_Height(const zic_rendition_s* r);
ZC_API int ZIC_Show_Current_Z_Max(const zic_rendition_s* r);
ZC_API int ZIC_Show_Device_Max_Pixels_X(const zic_rendition_s* r);
ZC_API int ZIC_Show_Device_Pixels_Y(const zic_rendition_s* r);
ZC_API float ZIC_Show_Device_Max_Size_X(const zic_rendition_s* r);
ZC_API void ZIC_Show_Window_Extent(const zic_rendition_s* r, int* left, int* right, int* bottom, int* top);
/* 0 solid, 17 clear, others in vocabulary order. */
ZC_API int ZIC_Show_Window_Pattern(const zic_rendition_s* r);
ZC_API float ZIC_Show_Time(void);
ZC_API bool ZIC_Using_Analytic_HSRA(const zic_rendition_s* r);
ZC_API void ZIC_Unsafe_Threading(const zic_rendition_s* r, bool unsafe);

ZC_END_DECLS

#endif
