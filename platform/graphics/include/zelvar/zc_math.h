#ifndef ZELVAR_ZC_MATH_H
#define ZELVAR_ZC_MATH_H
/* The graphics system's calls for vectors, matrices, coordinate spaces, modelling matrices, bounding volumes and cameras.
 *
 * Points and vectors are float[3]; planes float[4] (a·x + b·y + c·z + d = 0); matrices float[16] for row vectors
 * (p' = p·M, translation in elements 12-14). Outputs may alias inputs. Bad input (null pointers, NaN values,
 * degenerate vectors where a direction is needed, keys or paths that name nothing) is reported to the error
 * handlers and leaves outputs and the scene unchanged; calls that return a truth value then return false. */
#include "zelvar/zc_types.h"

#ifndef __cplusplus
#include <stdbool.h>
#endif

ZC_BEGIN_DECLS

/* ---- vectors and polygons ---- */
ZC_API void ZC_Compute_Cross_Product(const float* a, const float* b, float* out);
ZC_API float ZC_Compute_Dot_Product(const float* a, const float* b);
/* A zero vector stays zero. */
ZC_API void ZC_Compute_Normalized_Vector(const float* in, float* out);
ZC_API float ZC_Compute_Vector_Length(const float* v);
/* The angle between two vectors in degrees (0..180); 0 when either is zero. */
ZC_API float ZC_Compute_Vector_Angle(const float* a, const float* b);
/* Unit normal of a polygon (Newell's method), counter-clockwise front for "right", clockwise for "left". */
ZC_API void ZC_Compute_Polygon_Normal(int count, const float* points, const char* handedness, float* out);
/* The polygon's plane: its normal as above and d through the points' centroid. */
ZC_API void ZC_Compute_Polygon_Plane(int count, const float* points, const char* handedness, float* out_plane);

/* ---- matrices (angles in degrees) ---- */
ZC_API void ZC_Compute_Identity_Matrix(float* out);
ZC_API void ZC_Compute_Translation_Matrix(float x, float y, float z, float* out);
ZC_API void ZC_Compute_Scale_Matrix(float x, float y, float z, float* out);
/* About x, then y, then z; a turn of 90 about z maps (1, 0, 0) to (0, 1, 0). */
ZC_API void ZC_Compute_Rotation_Matrix(float x, float y, float z, float* out);
/* About the axis through the origin; the negated angle is the inverse. */
ZC_API void ZC_Compute_Offaxis_Rotation(float x, float y, float z, float angle, float* out);
/* Rotation (as ZC_Compute_Rotation_Matrix) about the centre (cx, cy, cz). */
ZC_API void ZC_Compute_Offcenter_Rotation(float x, float y, float z, float cx, float cy, float cz, float* out);
/* out = a·b: a is applied first. */
ZC_API void ZC_Compute_Matrix_Product(const float* a, const float* b, float* out);
/* False (out untouched) for a singular matrix (|det| < 1e-12). */
ZC_API bool ZC_Compute_Matrix_Inverse(const float* matrix, float* out);
/* The adjugate: det·inverse, also for singular matrices. */
ZC_API void ZC_Compute_Matrix_Adjoint(const float* matrix, float* out);
/* p·M for each point, divided by w when the matrix is projective. */
ZC_API void ZC_Compute_Transformed_Points(int count, const float* points, const float* matrix, float* out);
/* The plane through the transformed points, (a, b, c) of unit length. */
ZC_API void ZC_Compute_Transformed_Plane(const float* plane, const float* matrix, float* out);

/* ---- coordinate spaces: "object", "world", "viewpoint", "projection", "local window", "outer window",
 * "local pixels", "outer pixels". The segment is a path ("." the open segment); key paths are innermost first,
 * ending with -1 (count 0: the open segment). Pixel spaces need the segment to lie below a driver. ---- */
ZC_API bool ZC_Compute_Coordinates(const char* segment, const char* in_system, const float* in_position,
                                   const char* out_system, float* out_position);
ZC_API bool ZC_Compute_Coordinates_By_Path(int count, const ZC_KEY* keys, const char* in_system,
                                           const float* in_position, const char* out_system, float* out_position);
/* The same map as a matrix (projective through a perspective camera). */
ZC_API bool ZC_Compute_Transform(const char* segment, const char* in_system, const char* out_system, float* matrix);
ZC_API bool ZC_Compute_Transform_By_Path(int count, const ZC_KEY* keys, const char* in_system, const char* out_system,
                                         float* matrix);

/* ---- the modelling matrix of the open item (segment, geometry or reference). Append and the object calls
 * post-multiply the local matrix: what was set first moves a point first. ---- */
ZC_API void ZC_Set_Modelling_Matrix(const float* matrix);
ZC_API void ZC_UnSet_Modelling_Matrix(void);
/* The local matrix; false (matrix untouched) when the item has none. */
ZC_API bool ZC_Show_Modelling_Matrix(float* matrix);
/* The net matrix (object to world) along a key path, or of the segment a path names. */
ZC_API void ZC_PShow_Net_Modelling_Matrix(int count, const ZC_KEY* keys, float* matrix);
ZC_API void ZC_QShow_Net_Modelling_Matrix(const char* segment, float* matrix);
/* Keyed forms for callers that touch many items per frame (no open, no text): Show fills the item's
 * local matrix and returns 1, or the identity and 0 when it has none; -1 (matrix untouched, nothing
 * reported) when the key names no live item, so it doubles as an existence test. Set returns false,
 * with a report, for such a key or a matrix that is not finite. */
ZC_API int ZC_Show_Modelling_Matrix_By_Key(ZC_KEY key, float* matrix);
ZC_API bool ZC_Set_Modelling_Matrix_By_Key(ZC_KEY key, const float* matrix);
ZC_API void ZC_Append_Modelling_Matrix(const float* matrix);
ZC_API void ZC_Translate_Object(float x, float y, float z);
ZC_API void ZC_Rotate_Object(float x, float y, float z);
ZC_API void ZC_Rotate_Object_Offaxis(float x, float y, float z, float angle);
ZC_API void ZC_Scale_Object(float x, float y, float z);

/* ---- bounding volumes, in the object coordinates of the segment (or item). False, with every output 0,
 * when there is nothing to bound. ---- */
ZC_API bool ZC_Compute_Circumcuboid(const char* segment, float* min, float* max);
ZC_API bool ZC_Compute_Circumcuboid_By_Key(ZC_KEY key, float* min, float* max);
ZC_API bool ZC_Compute_Circumsphere(const char* segment, float* center, float* radius);
/* Only what is visible; options may narrow the kinds: "visibility = (everything = off, faces = on)". */
ZC_API bool ZC_Filter_Circumcuboid(const char* segment, const char* options, float* min, float* max);
ZC_API bool ZC_Filter_Circumcuboid_By_Key(ZC_KEY key, const char* options, float* min, float* max);
/* The stored bounding of the open segment, or of a key. */
ZC_API bool ZC_Show_Bounding_Cuboid(float* min, float* max);
ZC_API bool ZC_Show_Bounding_Cuboid_By_Key(ZC_KEY key, float* min, float* max);
ZC_API bool ZC_Show_Bounding_Sphere_By_Key(ZC_KEY key, float* center, float* radius);
/* "auto cuboid, density=<d>", or "" when the item has no bounding; text holds at least 64 bytes. */
ZC_API void ZC_Show_Bounding_Info_By_Key(ZC_KEY key, char* text);
/* The item's box in the local window of its view, clamped to -1..1. */
ZC_API bool ZC_Compute_Screen_Extent_By_Key(ZC_KEY key, const char* options, float* left, float* right, float* bottom,
                                            float* top);

/* ---- cameras of the open segment. Projection texts: "perspective", "orthographic", "stretched",
 * "oblique perspective = (a, b)", "oblique orthographic = (a, b)", "p", "o", "s"; shown in the full form.
 * Component setters and motions start from the net camera when the segment has none. Texts out hold at
 * least 128 bytes. ---- */
ZC_API void ZC_Set_Camera(const float* position, const float* target, const float* up, float width, float height,
                          const char* projection);
ZC_API void ZC_Set_Camera_Position(float x, float y, float z);
ZC_API void ZC_Set_Camera_Target(float x, float y, float z);
ZC_API void ZC_Set_Camera_Up_Vector(float x, float y, float z);
ZC_API void ZC_Set_Camera_Field(float width, float height);
ZC_API void ZC_Set_Camera_Projection(const char* projection);
ZC_API void ZC_Set_Camera_By_Volume(const char* projection, float xmin, float xmax, float ymin, float ymax);
ZC_API void ZC_UnSet_Camera(void);
/* The local camera; false (outputs untouched) when the segment has none. */
ZC_API bool ZC_Show_Camera(float* position, float* target, float* up, float* width, float* height, char* projection);
ZC_API void ZC_Show_Camera_Position(float* position);
ZC_API void ZC_Show_Camera_Target(float* target);
ZC_API void ZC_Show_Camera_Up_Vector(float* up);
ZC_API void ZC_Show_Camera_Field(float* width, float* height);
ZC_API void ZC_Show_Camera_Projection(char* projection);
/* The camera in effect along a key path (the system default when none is set). */
ZC_API void ZC_PShow_Net_Camera(int count, const ZC_KEY* keys, float* position, float* target, float* up, float* width,
                                float* height, char* projection);
ZC_API void ZC_PShow_Net_Camera_Position(int count, const ZC_KEY* keys, float* position);
ZC_API void ZC_PShow_Net_Camera_Target(int count, const ZC_KEY* keys, float* target);
ZC_API void ZC_PShow_Net_Camera_Up_Vector(int count, const ZC_KEY* keys, float* up);
ZC_API void ZC_PShow_Net_Camera_Field(int count, const ZC_KEY* keys, float* width, float* height);
ZC_API void ZC_PShow_Net_Camera_Projection(int count, const ZC_KEY* keys, char* projection);
/* Degrees. Orbit: the position about the target; pan: the target about the position (positive turns the view
 * left and up); roll: the up vector about the view; dolly: position and target along the camera's axes. */
ZC_API void ZC_Orbit_Camera(float horizontal, float vertical);
ZC_API void ZC_Pan_Camera(float horizontal, float vertical);
ZC_API void ZC_Roll_Camera(float angle);
ZC_API void ZC_Dolly_Camera(float x, float y, float z);

ZC_END_DECLS

#endif
