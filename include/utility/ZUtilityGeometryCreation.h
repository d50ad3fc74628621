#pragma once
// ZUtilityGeometryCreation: geometry that the view, the operators, the file readers and the host build
// in the scene.
//
//   - circles: GeneratePointOnCircle, GeneratePointsOnCircle, GeneratePointsOnCircularArc,
//     CreateWireframeCircleWithEllipse
//   - solids: SetupModellingMatrix, CreateSphere (two forms), CreateCone, CreateCylinder, CreateCuboid
//   - shells: CreateShellWithFaceSpecificVertexAttributes (three forms), CreateSmoothedShell,
//     CreateBoolean, GenerateFEAShell, ComputeFIndexDemoData
//   - sweeps: CreateShellFromRotationalSweep, CreateShellFromPathSweep
//   - sections: SetCuttingPlaneVisibilityForAll, CreateCuttingPlane, AdjustCuttingPlaneRendering,
//     AdjustSection, CreateTwoSidedSection, CreateThreeSidedSection, CreateSlice
//
// Everything works on the segment open when it is called and leaves that segment open. A key result
// is the inserted shell (or arc), -1 when nothing was inserted. Circle planes: 0 x-y, 1 x-z, 2 y-z.
// Non-finite sizes, angles or coordinates insert nothing (-1 or false).
#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

class ZBaseView;
class ZShellVertexData;

class Z_API ZUtilityGeometryCreation {
 public:
  // ---- circles ----
  // The point at angle (radians) on the circle of radius about centre in plane; with convert the
  // point is taken as viewpoint coordinates of the open segment and turned into world coordinates.
  // False, out unchanged, for a plane other than 0, 1, 2.
  static bool GeneratePointOnCircle(ZPoint& out, const ZPoint& centre, float radius, int plane, float angle,
                                    bool convert);
  // count points evenly around the circle, the first at angle 0; false for count <= 0 or a bad plane.
  static bool GeneratePointsOnCircle(ZPoint* out, const ZPoint& centre, float radius, int plane, int count,
                                     bool convert);
  // count points from start to end inclusive (an end not beyond the start gains whole turns); false
  // for a bad plane, count <= 0 or a non-finite angle (nothing written then).
  static bool GeneratePointsOnCircularArc(ZPoint* out, const ZPoint& centre, float radius, int plane, int count,
                                          bool convert, float start, float end);
  // A full elliptical arc (a circle) through three points; -1 for collinear or non-finite points.
  static long CreateWireframeCircleWithEllipse(ZPoint& p1, ZPoint& p2, ZPoint& p3);

  // ---- solids ----
  // The open segment's modelling matrix with rows (a, 0), (b, 0), (c, 0), (translation, 1).
  static void SetupModellingMatrix(ZPoint a, ZPoint b, ZPoint c, ZPoint translation);
  // A sphere about centre in the child segment named segment (made when missing); sides >= 2.
  static long CreateSphere(const char* segment, ZPoint centre, float radius, int sides);
  // A sphere built about the origin in a new unnamed child placed by the modelling matrix (axis,
  // reference, axis x reference, centre); each point carries texture parameters (ring/rings,
  // point/sides). Axis and reference are used as given (neither normalised nor made orthogonal).
  //
  // Textured solids (the last argument of the sphere, cone, cylinder and cuboid) carry two texture
  // parameters per vertex that lay an image on them as scene files define it, upright: on a box
  // face the whole image, seen from outside, the +y face's top toward -z and the -y face's toward
  // +z; round sides wrapped once counter-clockwise seen from above (own +y) from the seam at -z,
  // bottom to top (a sphere south to north, closed at its poles); flat caps show the circle cut from
  // the image, seen from above with the image's right along +x and its top toward -z (the bottom
  // cap mirrored, to read right from below). The seam and the caps get vertices of their own.
  static long CreateSphere(ZPoint centre, float radius, int sides, ZPoint axis, ZPoint reference,
                           bool textured = false);
  // A cone (at least 4 sides) and a cylinder (at least 1 side) of base at position, their own axis
  // along +y, placed like the second sphere form; a negative height builds downward.
  static long CreateCone(ZPoint position, float radius, float height, int sides, ZPoint axis,
                         ZPoint reference, bool textured = false);
  static long CreateCylinder(ZPoint position, float radius, float height, int sides, ZPoint axis,
                             ZPoint reference, bool textured = false);
  // An axis-aligned box of six four-point faces spanned by the corners, in the open segment.
  static long CreateCuboid(const ZPoint* first, const ZPoint* second, bool textured = false);

  // ---- shells ----
  // A shell whose face corners carry their own normals, colours, colour indices and texture parameters
  // (width per corner): each attribute face list has the length of the face list, its entry i naming
  // the attribute of the corner at entry i. Corners at one position with equal attributes share a
  // vertex; with a crease angle (degrees) above 0 they share it only while the faces using it bend by
  // at most that angle. Any attribute and its face list may be null. These two forms trust the arrays
  // (the caller's own); data from outside goes through the counted form.
  static long CreateShellWithFaceSpecificVertexAttributes(
      const ZPoint* points, int faceListLength, const int* faceList, const ZPoint* normals,
      const int* normalFaceList, const ZPoint* colours, const int* colourFaceList, const float* colourIndices,
      const int* colourIndexFaceList, const float* parameters, const int* parameterFaceList, int parameterWidth,
      float creaseAngle);
  static long CreateShellWithFaceSpecificVertexAttributes(
      const float* points, int faceListLength, const int* faceList, const float* normals,
      const int* normalFaceList, const float* colours, const int* colourFaceList, const float* colourIndices,
      const int* colourIndexFaceList, const float* parameters, const int* parameterFaceList, int parameterWidth,
      float creaseAngle);
  // The form for face lists read from files. Counts are items: points, normals and colours of three
  // floats, colour indices of one, parameters of parameterWidth floats. A face (with its holes) whose
  // corner or attribute index is out of range is dropped, a face running past the list ends the list
  // there, a hole before any face is dropped; one warning reports the number dropped. -1 when no
  // face remains. Every attribute face list must hold faceListLength entries.
  static long CreateShellWithFaceSpecificVertexAttributes(
      int pointCount, const float* points, int faceListLength, const int* faceList, int normalCount,
      const float* normals, const int* normalFaceList, int colourCount, const float* colours,
      const int* colourFaceList, int colourIndexCount, const float* colourIndices, const int* colourIndexFaceList,
      int parameterCount, const float* parameters, const int* parameterFaceList, int parameterWidth,
      float creaseAngle);

  // A shell of the given faces in which a vertex is split wherever faces meeting at it bend by more
  // than the crease angle (degrees), so that smooth vertex normals stay on gentle edges. Faces of
  // fewer than three corners get no normal and split nothing. -1 for indices out of range.
  static long CreateSmoothedShell(int pointCount, const ZPoint* points, int faceListLength, const int* faceList,
                                  float creaseAngle);
  // The boolean of two shells (type 1 intersect, 2 subtract: target minus tool, else union), computed
  // in world space and inserted in the tool's owner, which is made left-handed. -1 when a key is not a
  // shell or nothing results.
  static long CreateBoolean(long tool, long target, int type);
  // The shell or mesh of key with every quad split (isolines drawn with the flag); the key of the
  // result, -1 for other keys. The text is not read.
  static long GenerateFEAShell(long key, bool drawIsolines, const char* text);
  // Demonstration colour-index values for the record's shell (from its vertex normals) or mesh (from
  // its heights), all 0 to 12, plus extra values of 2; stored in the record and set on the vertices.
  static bool ComputeFIndexDemoData(ZShellVertexData* data, int extra);

  // ---- sweeps ----
  // Rings of arcs (start to end angle, in plane) about n centres, steps (at least 3) segments each; a
  // doubled entry (all when doubled is null) gets its ring twice for a hard edge. A sweep short of a
  // full turn is closed by two caps. Merges every shell of the open segment (and below) into the
  // result, so sweep into an empty segment.
  static long CreateShellFromRotationalSweep(int n, const ZPoint* centres, const float* radii, float start,
                                             float end, int plane, const bool* doubled, int steps);
  // A profile of a points (at least 3) carried along p path points, turned with the path and mitred
  // at corners of up to 150 degrees; with an inner profile of a points the wall of a tube. A closed
  // single profile gets end caps. Merges every shell of the open segment into the result. -1 for
  // fewer than two frames.
  static long CreateShellFromPathSweep(int a, const ZPoint* profile, const ZPoint* inner, int p,
                                       const ZPoint* path, bool closedProfile);

  // ---- sections: planes live below the view's cutting-plane segment ----
  // Sets visibility on every cutting-plane segment ("cp") anywhere below key; a plane of a two- or
  // three-plane section takes it on its "temp" child.
  static void SetCuttingPlaneVisibilityForAll(long key, const char* visibility);
  // A square plane sized to the model in the plane segment name (null: "cp"), at the model's centre
  // when new, cutting the model when insertPlane; the plane segment's key (-1 without a view).
  static long CreateCuttingPlane(ZBaseView* view, const char* name, bool insertPlane);
  // Planes and their handles show edges in the hidden-line render modes, faces otherwise.
  static void AdjustCuttingPlaneRendering(ZBaseView* view);
  // Re-trims the plane polygons and rebuilds the cutting section of the two- or three-plane section
  // that key (a plane of it) belongs to; nothing for any other key.
  static void AdjustSection(ZBaseView* view, long key);
  // Two or three planes at right angles, each with a manipulator, cutting a corner out of the model.
  static void CreateTwoSidedSection(ZBaseView* view);
  static void CreateThreeSidedSection(ZBaseView* view);
  // Two facing planes fraction of the scene height apart, keeping the slab between them.
  static void CreateSlice(ZBaseView* view, float fraction);

 private:
  // The 24 corners of the six faces of the box spanned by p and q.
  static void GenerateCuboidPoints(const ZPoint* p, const ZPoint* q, ZPoint* out);
};
