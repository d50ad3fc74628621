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

ZC_END_DECLS

#endif
