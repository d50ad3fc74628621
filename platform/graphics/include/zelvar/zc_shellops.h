#ifndef ZELVAR_ZC_SHELLOPS_H
#define ZELVAR_ZC_SHELLOPS_H
/* The graphics system's calls for shell computations. Shell inputs are (point count, points, face-list
 * length, face list), checked like ZC_Insert_Shell: a bad input is reported and the call returns its
 * "nothing" value (-1, zero counts, an empty text) without writing outputs. Output arrays are sized by
 * the caller; the optimised and minimised results are never longer than their inputs. */
#include "zelvar/zc_types.h"

ZC_BEGIN_DECLS

/* Options: "tolerance = x % fru" (of the bounding diagonal) or an absolute distance, "normal tolerance =
 * n degrees", "orphan elimination", "fix handedness", "lod = p%"; "" welds exact duplicates only.
 * vertex_map (one per input point) and face_map (one per input face) get the new index or -1. */
ZC_API void ZC_Compute_Optimized_Shell(int point_count, const float* points, const float* normals,
                                       int face_list_length, const int* face_list, const char* options,
                                       int* new_point_count, float* new_points, int* new_face_list_length,
                                       int* new_face_list, int* vertex_map, int* face_map);
/* As above, then coplanar triangle pairs merged into quads. */
ZC_API void ZC_Compute_Minimized_Shell(int point_count, const float* points, const float* normals,
                                       int face_list_length, const int* face_list, const char* options,
                                       int* new_point_count, float* new_points, int* new_face_list_length,
                                       int* new_face_list, int* vertex_map, int* face_map);
/* "boolean type = intersect | subtract | union" ("subtract" removes the second shell from the first),
 * "target handedness" (first shell), "tool handedness" (second). The result is inserted into the open
 * segment; -1 when an input is not closed or the result is empty. */
ZC_API ZC_KEY ZC_Compute_Boolean_Shell(int point_count1, const float* points1, const float* normals1,
                                       int face_list_length1, const int* face_list1, int point_count2,
                                       const float* points2, const float* normals2, int face_list_length2,
                                       const int* face_list2, const char* options);
/* A new shell in the open segment of the chosen faces and the points they use (plus the first vertices
 * of the vertex entries); point_map (one per shell point) and face_map (one per shell face) get the
 * sub-shell index or -1. vertices2 may be null. */
ZC_API ZC_KEY ZC_Compute_Subshell(ZC_KEY key, int face_count, const int* faces, int vertex_count,
                                  const int* vertices1, const int* vertices2, int* point_map, int* face_map);
ZC_API ZC_KEY ZC_Insert_Shell_From_Region(ZC_KEY key, int region);
/* Options "tolerance = t, identify face" (and "vertex vector", accepted): with identify face each result
 * is the face the point lies on within t, else -1; without, 1 inside and 0 outside. */
ZC_API void ZC_Compute_Points_Inside_Shell(int count, const float* points, const float* vectors, int point_count,
                                           const float* shell_points, int face_list_length, const int* face_list,
                                           const char* options, int* results);
/* Distance of every point to the shell; -1 when it is farther than the limit. */
ZC_API void ZC_Compute_Points_Distance_F_Sh(int count, const float* points, float limit, int point_count,
                                            const float* shell_points, int face_list_length, const int* face_list,
                                            const char* options, float* results);
/* "in" (the first shell inside the second), "out" or "clash"; result needs 8 bytes. */
ZC_API void ZC_Compute_Shell_Enclosure(int point_count1, const float* points1, int face_list_length1,
                                       const int* face_list1, int point_count2, const float* points2,
                                       int face_list_length2, const int* face_list2, char* result);
/* Intersection polylines of two shells: `lengths` gets the point count of each polyline (at most
 * max_polylines), `points` their points one after another (at most max_points). What does not fit is
 * left out and reported. */
ZC_API void ZC_Compute_Intersect_Polyline(int point_count1, const float* points1, int face_list_length1,
                                          const int* face_list1, int point_count2, const float* points2,
                                          int face_list_length2, const int* face_list2, int max_polylines,
                                          int* polyline_count, int* lengths, int max_points, int* point_count,
                                          float* points);
/* The tessellation of a sphere, cylinder, polycylinder, NURBS surface, polygon, circle, chord, wedge,
 * ellipse, mesh, grid (or shell) as a new shell in the open segment. */
ZC_API ZC_KEY ZC_Generate_Shell_From_Geometry(ZC_KEY key, const char* options);

/* Triangle strips (n, s0 … sn-1): triangle k of a strip is (s(k), s(k+1), s(k+2)), the first two
 * swapped for odd k; one face index per triangle. */
ZC_API void ZC_Show_Shell_By_Tristrips_Size(ZC_KEY key, int* point_count, int* tristrip_list_length,
                                            int* face_index_count);
ZC_API void ZC_Show_Shell_By_Tristrips(ZC_KEY key, int* point_count, float* points, int* tristrip_list_length,
                                       int* tristrips, int* face_index_count, int* face_indices);
ZC_API void ZC_Show_Shell_Tristrip_Count(ZC_KEY key, int* count);
/* Every strip triangle becomes a face of the new shell; face indices, when given, are not used. */
ZC_API ZC_KEY ZC_Insert_Shell_By_Tristrips(int point_count, const float* points, int tristrip_list_length,
                                           const int* tristrips, int face_index_count, const int* face_indices);

/* A curve (arc, circle, chord, wedge, ellipse, elliptical arc, NURBS curve, line, polyline) as points. */
ZC_API void ZC_Compute_Polyline_From_Curve(ZC_KEY key, const char* options, int* count, float* points);
ZC_API void ZC_Compute_Pline_From_Crv_Size(ZC_KEY key, const char* options, int* count);

ZC_END_DECLS

#endif
