#ifndef ZELVAR_ZC_GEOMETRY_H
#define ZELVAR_ZC_GEOMETRY_H
/* The graphics system's calls for geometry: open sub-items, insert, show and edit per kind.
 *
 * Points are xyz float triples. Inserts go into the open segment (or open level of detail) and return
 * the new item's key, or -1 after reporting an error. Bad input (counts, indices, non-finite numbers)
 * is reported and changes nothing. Show calls write only the outputs that are not null; texts are
 * written with a terminator into buffers the caller sized. */
#include "zelvar/zc_types.h"

#include <stdbool.h>

ZC_BEGIN_DECLS

/* ---- open sub-items --------------------------------------------------------------------------- */
ZC_API void ZC_Open_Geometry(ZC_KEY key);
ZC_API void ZC_Close_Geometry(void);
ZC_API void ZC_Open_Face(int face);
ZC_API void ZC_Close_Face(void);
ZC_API void ZC_Open_Vertex(int vertex);
ZC_API void ZC_Close_Vertex(void);
ZC_API void ZC_Open_Edge(int vertex1, int vertex2);
ZC_API void ZC_Close_Edge(void);
ZC_API void ZC_Open_Region(int region);
ZC_API void ZC_Close_Region(void);
/* A level of detail of the open shell, entered as a segment: inserts go into that level. */
ZC_API void ZC_Open_LOD(int level);
ZC_API void ZC_Close_LOD(void);
/* Normal of the open vertex or face; the net normal of the open vertex (explicit or computed). */
ZC_API void ZC_Set_Normal(float x, float y, float z);
ZC_API void ZC_Show_Net_Normal(float* x, float* y, float* z);
/* Region of the open face; a run of faces into the open region. */
ZC_API void ZC_Set_Region(int region);
ZC_API void ZC_Show_Region(int* region);
ZC_API void ZC_Set_Faces(int first_face, int count);
ZC_API void ZC_Show_Region_Range(ZC_KEY key, int* lowest, int* highest);
ZC_API void ZC_MSet_Face_Regions(ZC_KEY key, int first_face, int count, const int* regions);
ZC_API void ZC_MShow_Region_Faces_Count(ZC_KEY key, int region, int* count);
ZC_API void ZC_MShow_Region_Faces(ZC_KEY key, int region, int* count, int* faces);

/* ---- shells: a face list is runs of (n, i1 … in); a negative n is a hole of the preceding face -- */
ZC_API ZC_KEY ZC_Insert_Shell(int point_count, const float* points, int face_list_length, const int* face_list);
ZC_API ZC_KEY ZC_QInsert_Shell(const char* segment, int point_count, const float* points, int face_list_length,
                               const int* face_list);
ZC_API void ZC_Show_Shell_Size(ZC_KEY key, int* point_count, int* face_list_length);
ZC_API void ZC_Show_Shell(ZC_KEY key, int* point_count, float* points, int* face_list_length, int* face_list);
/* Faces, holes not counted. */
ZC_API void ZC_Show_Shell_Face_Count(ZC_KEY key, int* face_count);
/* The points [offset, offset + count) of a shell, xyz each. */
ZC_API void ZC_Show_Partial_Shell(ZC_KEY key, int offset, int count, float* points);
/* The outline of one face (numbered as picks and face edits number them, holes not counted): its vertex
 * count and, when vertices is not null, its point indices. Repeated calls on an unchanged shell find the
 * face directly, so a hover can read the face it hit without copying the shell. */
ZC_API void ZC_Show_Shell_Face(ZC_KEY key, int face, int* count, int* vertices);
/* Replaces delete_count points at offset by insert_count new ones; offset = point count appends.
 * With equal counts the points just move; otherwise faces using deleted points are removed and the
 * indices above the edit shift. */
ZC_API void ZC_Edit_Shell_Points(ZC_KEY key, int offset, int delete_count, int insert_count, const float* points);
/* offset and delete_count in faces; insert_length in face-list ints. */
ZC_API void ZC_Edit_Shell_Faces(ZC_KEY key, int offset, int delete_count, int insert_length, const int* face_list);
ZC_API void ZC_Delete_Specific_Shell_Faces(ZC_KEY key, int count, const int* faces);
ZC_API void ZC_Delete_Specific_Shell_Points(ZC_KEY key, int count, const int* points);
/* Read-only pointer into the stored arrays ("points", "face list", "grayscale rasters"), valid while
 * the item is unchanged; `pointer` is the address of the caller's pointer variable. */
ZC_API void ZC_Show_Geometry_Pointer(ZC_KEY key, const char* data_type, void* pointer);

ZC_API void ZC_MSet_Vertex_Normals(ZC_KEY key, int first, int count, const float* normals);
ZC_API void ZC_MShow_Vertex_Normals(ZC_KEY key, int first, int count, float* normals);
ZC_API void ZC_MShow_Net_Vertex_Normals(ZC_KEY key, int first, int count, float* normals);
ZC_API void ZC_MSet_Vertex_Parameters(ZC_KEY key, int first, int count, int width, const float* parameters);
ZC_API void ZC_MShow_Vertex_Parameter_Size(ZC_KEY key, int* count, int* width);
ZC_API void ZC_MShow_Vertex_Parameters(ZC_KEY key, int first, int count, int* width, float* parameters);
ZC_API void ZC_MSet_Vertex_Colors_By_Value(ZC_KEY key, const char* targets, int first, const char* color_space,
                                           int count, const float* values);
ZC_API void ZC_MSet_Vertex_Colors_By_FIndex(ZC_KEY key, const char* targets, int first, int count,
                                            const float* indices);
ZC_API void ZC_MShow_Vertex_Colors_By_Value(ZC_KEY key, const char* target, int first, int count, float* values);
ZC_API void ZC_MShow_Vertex_Colors_By_FInd(ZC_KEY key, const char* target, int first, int count, float* indices);
ZC_API void ZC_MSet_Face_Colors_By_Value(ZC_KEY key, const char* targets, int first, const char* color_space,
                                         int count, const float* values);
/* settings: one char per element, 0 hides, anything else shows. */
ZC_API void ZC_MSet_Vertex_Visibilities(ZC_KEY key, int first, int count, const char* settings);
ZC_API void ZC_MSet_Specific_Vertex_Vis(ZC_KEY key, int count, const int* vertices, const char* settings);
ZC_API void ZC_MSet_Specific_Edge_Vis(ZC_KEY key, int count, const int* vertices1, const int* vertices2,
                                      const char* settings);
ZC_API void ZC_MSet_Specific_Face_Vis(ZC_KEY key, int count, const int* faces, const char* settings);

/* ---- meshes: points row-major --------------------------------------------------------------- */
ZC_API ZC_KEY ZC_Insert_Mesh(int rows, int columns, const float* points);
ZC_API void ZC_Show_Mesh_Size(ZC_KEY key, int* rows, int* columns);
ZC_API void ZC_Show_Mesh(ZC_KEY key, int* rows, int* columns, float* points);
ZC_API void ZC_Edit_Mesh(ZC_KEY key, int row_offset, int column_offset, int row_count, int column_count,
                         const float* points);

/* ---- markers, lines, polylines, polygons, ink ----------------------------------------------- */
ZC_API ZC_KEY ZC_Insert_Marker(float x, float y, float z);
ZC_API void ZC_Show_Marker(ZC_KEY key, float* x, float* y, float* z);
ZC_API ZC_KEY ZC_Insert_Line(float x1, float y1, float z1, float x2, float y2, float z2);
ZC_API void ZC_Show_Line(ZC_KEY key, float* x1, float* y1, float* z1, float* x2, float* y2, float* z2);
ZC_API void ZC_Edit_Line(ZC_KEY key, float x1, float y1, float z1, float x2, float y2, float z2);
ZC_API ZC_KEY ZC_Insert_Polyline(int count, const float* points);
ZC_API ZC_KEY ZC_QInsert_Polyline(const char* segment, int count, const float* points);
/* For an ink polyline: every stored point, the rolled-back ones included. */
ZC_API void ZC_Show_Polyline_Count(ZC_KEY key, int* count);
ZC_API void ZC_Show_Polyline(ZC_KEY key, int* count, float* points);
ZC_API ZC_KEY ZC_Insert_Polygon(int count, const float* points);
ZC_API void ZC_Show_Polygon_Count(ZC_KEY key, int* count);
ZC_API void ZC_Show_Polygon(ZC_KEY key, int* count, float* points);
/* Appends to the open segment's current ink polyline, starting one when there is none. */
ZC_API ZC_KEY ZC_Insert_Ink(float x, float y, float z);
ZC_API void ZC_Restart_Ink(void);
/* Hides the last `count` points of the current ink polyline from drawing; they stay stored. */
ZC_API void ZC_Rollback_Ink(int count);

/* ---- circles, arcs, ellipses, NURBS, cylinders, spheres, grids ------------------------------- */
ZC_API ZC_KEY ZC_Insert_Circle(const float* point1, const float* point2, const float* point3);
ZC_API ZC_KEY ZC_Insert_Circle_By_Radius(const float* center, float radius, const float* normal);
ZC_API ZC_KEY ZC_Insert_Circular_Arc(const float* start, const float* middle, const float* end);
ZC_API ZC_KEY ZC_Insert_Circular_Chord(const float* start, const float* middle, const float* end);
ZC_API ZC_KEY ZC_Insert_Circular_Wedge(const float* start, const float* middle, const float* end);
ZC_API void ZC_Set_Circular_Center_By_Key(ZC_KEY key, float x, float y, float z);
ZC_API ZC_KEY ZC_Insert_Ellipse(const float* center, const float* major, const float* minor);
/* start and end are fractions of the full turn, 0..1. */
ZC_API ZC_KEY ZC_Insert_Elliptical_Arc(const float* center, const float* major, const float* minor, float start,
                                       float end);
/* Null weights mean all 1; null knots a uniform clamped vector (count + degree + 1 values otherwise). */
ZC_API ZC_KEY ZC_Insert_NURBS_Curve(int degree, int count, const float* control_points, const float* weights,
                                    const float* knots, float start, float end);
ZC_API ZC_KEY ZC_Insert_NURBS_Surface(int u_degree, int v_degree, int u_count, int v_count, const float* points,
                                      const float* weights, const float* u_knots, const float* v_knots);
/* caps: "both", "first", "second" or "none". */
ZC_API ZC_KEY ZC_Insert_Cylinder(const float* end1, const float* end2, float radius, const char* caps);
ZC_API ZC_KEY ZC_Insert_PolyCylinder(int point_count, const float* points, int radius_count, const float* radii,
                                     const char* caps);
ZC_API ZC_KEY ZC_Insert_Sphere(const float* center, float radius, const float* axis, const float* ortho);
/* type "quadrilateral"; cells spanned by ref - origin. */
ZC_API ZC_KEY ZC_Insert_Grid(const char* type, const float* origin, const float* ref1, const float* ref2,
                             int count1, int count2);
ZC_API void ZC_Show_Grid(ZC_KEY key, char* type, float* origin, float* ref1, float* ref2, int* count1,
                         int* count2);

/* ---- cutting planes and lights -------------------------------------------------------------- */
ZC_API ZC_KEY ZC_Insert_Cutting_Plane(float a, float b, float c, float d);
ZC_API ZC_KEY ZC_Insert_Cutting_Section(int count, const float* planes);
ZC_API ZC_KEY ZC_Insert_Distant_Light(float x, float y, float z);
ZC_API ZC_KEY ZC_Insert_Local_Light(float x, float y, float z);
ZC_API ZC_KEY ZC_Insert_Spot_Light(const float* position, const float* target, const char* options);
ZC_API ZC_KEY ZC_Insert_Area_Light(int count, const float* points, const char* options);

/* ---- text ----------------------------------------------------------------------------------- */
/* A line feed in a text starts a new line, "line spacing" of the text font (1 by default) times the
 * size below the one before, aligned as the first; on the screen for a text facing it. */
ZC_API ZC_KEY ZC_Insert_Text(float x, float y, float z, const char* text);
ZC_API ZC_KEY ZC_Insert_Unicode_Text(float x, float y, float z, const unsigned short* text);
/* A 16-bit text reads back as UTF-8 here. */
ZC_API void ZC_Show_Text(ZC_KEY key, float* x, float* y, float* z, char* text);
ZC_API void ZC_Show_Unicode_Text(ZC_KEY key, float* x, float* y, float* z, unsigned short* text);
/* Bytes: UTF-8 bytes, or two per unit of a 16-bit text; the terminator not counted. */
ZC_API void ZC_Show_Text_Length(ZC_KEY key, int* length);
/* encoding "utf8" or "unicode"; text gets the stored bytes and a terminator of the same width. */
ZC_API void ZC_Show_Text_With_Encoding(ZC_KEY key, float* x, float* y, float* z, char* encoding, void* text);
ZC_API void ZC_Move_Text(ZC_KEY key, float x, float y, float z);
/* Extent of a text in the net text font where it would be drawn, as fractions of the window's width
 * and height: in a segment, or at the end of a key path (count keys, innermost first). The encoding
 * form takes "unicode" (16-bit text) or "utf8". */
ZC_API void ZC_Compute_Text_Extent(const char* segment, const char* text, float* x, float* y);
ZC_API void ZC_Compute_Text_Extent_By_Path(int count, const ZC_KEY* keys, const char* text, float* x, float* y);
ZC_API void ZC_Compute_Text_Extent_Enc_Path(int count, const ZC_KEY* keys, const char* encoding, const void* text,
                                            float* x, float* y);

/* ---- images: "rgb" 3, "rgba" 4, "grayscale" 1 byte per pixel, rows top to bottom ------------- */
ZC_API ZC_KEY ZC_Insert_Image(float x, float y, float z, const char* format, int width, int height,
                              const void* pixels);
/* The image uses the caller's buffer, which must outlive it; drawing into the image writes there. */
ZC_API ZC_KEY ZC_Insert_Image_By_Ref(float x, float y, float z, const char* format, int width, int height,
                                     const void* pixels);
ZC_API ZC_KEY ZC_Insert_Compressed_Image(float x, float y, float z, const char* format, int width, int height,
                                         int size, const void* data);
ZC_API void ZC_Show_Image(ZC_KEY key, float* x, float* y, float* z, char* format, int* width, int* height,
                          void* pixels);
ZC_API void ZC_Show_Image_Size(ZC_KEY key, float* x, float* y, float* z, char* format, int* width, int* height);
/* "rgba,name=n,local": the name without blanks, followed by "," or the end. */
ZC_API void ZC_Show_Image_Format(ZC_KEY key, char* format);
ZC_API void ZC_Show_Partial_Image(ZC_KEY key, int x, int y, int width, int height, void* pixels);
ZC_API void ZC_Edit_Image(ZC_KEY key, int x, int y, int width, int height, const void* pixels);

/* Removes the geometry of a segment ("…/..." also of its subsegments). */
ZC_API void ZC_Flush_Geometry(const char* segment);

/* ---- read-back of per-element data, sub-item attributes and levels of detail --------------------
 * For writers that copy a shell or mesh whole (streams, metafiles). Ranges out of bounds are reported
 * and leave the outputs untouched. */
/* types per vertex for one target ("faces", "edges" or "markers"): 0 none, 1 by value, 2 by index. */
ZC_API void ZC_MShow_Vertex_Color_Types(ZC_KEY key, const char* target, int first, int count, char* types);
/* types per face: 0 none, 1 by value; values 0 where no value is set. */
ZC_API void ZC_MShow_Face_Color_Types(ZC_KEY key, int first, int count, char* types);
ZC_API void ZC_MShow_Face_Colors_By_Value(ZC_KEY key, int first, int count, float* values);
/* Explicit face normals; 0, 0, 0 where none is set. */
ZC_API void ZC_MShow_Face_Normals(ZC_KEY key, int first, int count, float* normals);
ZC_API void ZC_MShow_Face_Regions(ZC_KEY key, int first, int count, int* regions);
/* settings per element: 1 shown, 0 hidden, -1 never set. */
ZC_API void ZC_MShow_Vertex_Visibilities(ZC_KEY key, int first, int count, char* settings);
ZC_API void ZC_MShow_Face_Visibilities(ZC_KEY key, int first, int count, char* settings);
/* Edges with a visibility of their own, ordered by (smaller, larger) vertex; null arrays give the count. */
ZC_API void ZC_MShow_Edge_Visibilities(ZC_KEY key, int* count, int* vertices1, int* vertices2, char* settings);
/* Faces ('f', a), vertices ('v', a), edges ('e', a, b) and regions ('r', a) that carry a colour or a
 * visibility of their own, in the order they were first set; null arrays give the count. Open the
 * sub-item and use ZC_Show_Color / ZC_Show_Visibility to read them. */
ZC_API void ZC_Show_Subitem_Attributes(ZC_KEY key, int* count, char* kinds, int* a, int* b);
/* The levels of detail a shell holds, in increasing order; null levels give the count. */
ZC_API void ZC_Show_LOD_Levels(ZC_KEY key, int* count, int* levels);

/* ---- reading back curves, surfaces, solids, cutting planes and lights ------------------------
 * Each gives exactly what the matching insert stored (NURBS limits clamped to 0..1, caps in lower
 * case). A key of another kind is reported and the outputs get zeros, empty texts and zero counts.
 * Point outputs hold three floats per point; arrays are sized by the matching _Size or _Count call. */
/* A circle inserted by radius gives its points as computed at insert. */
ZC_API void ZC_Show_Circle(ZC_KEY key, float* point1, float* point2, float* point3);
/* Centre, radius and normal as inserted by ZC_Insert_Circle_By_Radius, and true; for any other
 * circle false, with the centre (explicit or through the three points), the radius to point 1 and
 * the unit normal of point1 → point2 → point3. */
ZC_API bool ZC_Show_Circle_By_Radius(ZC_KEY key, float* center, float* radius, float* normal);
ZC_API void ZC_Show_Circular_Arc(ZC_KEY key, float* start, float* middle, float* end);
ZC_API void ZC_Show_Circular_Chord(ZC_KEY key, float* start, float* middle, float* end);
ZC_API void ZC_Show_Circular_Wedge(ZC_KEY key, float* start, float* middle, float* end);
/* The explicit centre of a circle, arc, chord or wedge (ZC_Set_Circular_Center_By_Key or insert by
 * radius); false, with zeros, when it has none. */
ZC_API bool ZC_Show_Circular_Center(ZC_KEY key, float* x, float* y, float* z);
ZC_API void ZC_Show_Ellipse(ZC_KEY key, float* center, float* major, float* minor);
ZC_API void ZC_Show_Elliptical_Arc(ZC_KEY key, float* center, float* major, float* minor, float* start,
                                   float* end);
/* weight_count is 0 (inserted without weights) or count; knot_count 0 (uniform clamped) or
 * count + degree + 1. */
ZC_API void ZC_Show_NURBS_Curve_Size(ZC_KEY key, int* degree, int* count, int* weight_count, int* knot_count);
ZC_API void ZC_Show_NURBS_Curve(ZC_KEY key, int* degree, int* count, float* control_points, float* weights,
                                float* knots, float* start, float* end);
/* Points u fastest; weight_count 0 or u_count · v_count; knot counts 0 or count + degree + 1. */
ZC_API void ZC_Show_NURBS_Surface_Size(ZC_KEY key, int* u_degree, int* v_degree, int* u_count, int* v_count,
                                       int* weight_count, int* u_knot_count, int* v_knot_count);
ZC_API void ZC_Show_NURBS_Surface(ZC_KEY key, int* u_degree, int* v_degree, int* u_count, int* v_count,
                                  float* points, float* weights, float* u_knots, float* v_knots);
ZC_API void ZC_Show_Cylinder(ZC_KEY key, float* end1, float* end2, float* radius, char* caps);
ZC_API void ZC_Show_PolyCylinder_Count(ZC_KEY key, int* point_count, int* radius_count);
ZC_API void ZC_Show_PolyCylinder(ZC_KEY key, int* point_count, float* points, int* radius_count, float* radii,
                                 char* caps);
ZC_API void ZC_Show_Sphere(ZC_KEY key, float* center, float* radius, float* axis, float* ortho);
ZC_API void ZC_Show_Cutting_Plane(ZC_KEY key, float* a, float* b, float* c, float* d);
ZC_API void ZC_Show_Cutting_Section_Count(ZC_KEY key, int* count);
/* planes: four floats (a, b, c, d) per plane. */
ZC_API void ZC_Show_Cutting_Section(ZC_KEY key, int* count, float* planes);
ZC_API void ZC_Show_Distant_Light(ZC_KEY key, float* x, float* y, float* z);
ZC_API void ZC_Show_Local_Light(ZC_KEY key, float* x, float* y, float* z);
/* options: the text given at insert (the light's geometry options, "camera relative", are attributes
 * of the light, shown by ZC_Show_Geometry_Options with it open). */
ZC_API void ZC_Show_Spot_Light(ZC_KEY key, float* position, float* target, char* options);
ZC_API void ZC_Show_Area_Light_Count(ZC_KEY key, int* count);
ZC_API void ZC_Show_Area_Light(ZC_KEY key, int* count, float* points, char* options);
/* Ink state of a polyline: true when it is its segment's current ink polyline (ZC_Insert_Ink appends
 * to it); hidden gets the trailing points a rollback hid from drawing (0 for other polylines). */
ZC_API bool ZC_Show_Polyline_Ink(ZC_KEY key, int* hidden);

ZC_END_DECLS

#ifdef __cplusplus
#include <vector>
/* C++ forms for callers that built the arrays themselves: the shell takes the vectors instead of
 * copying them (they are left empty), which saves a copy and fresh pages for a large shell. Counts
 * come from the sizes (3 floats a point or normal, width floats a parameter); everything is checked
 * like the C forms, and a call that fails leaves the vectors as they were. The normals and
 * parameters forms set every vertex of the shell. */
ZC_API ZC_KEY ZC_Insert_Shell(std::vector<float>&& points, std::vector<int>&& face_list);
ZC_API void ZC_MSet_Vertex_Normals(ZC_KEY key, std::vector<float>&& normals);
ZC_API void ZC_MSet_Vertex_Parameters(ZC_KEY key, int width, std::vector<float>&& parameters);
/* The image takes the compressed bytes (the vector is left empty), checked like the C form; a call
 * that fails its checks leaves the vector as it was. */
ZC_API ZC_KEY ZC_Insert_Compressed_Image(float x, float y, float z, const char* format, int width, int height,
                                         std::vector<unsigned char>&& data);
#endif

#endif
