#ifndef ZELVAR_GEOM_STORE_H
#define ZELVAR_GEOM_STORE_H
// Putting geometry into the tree and finding it again: the helpers the C wrappers of the geometry and
// shell-computation families share. Every failure is reported under the given routine name.
#include "core/database.h"
#include "geom/geometry.h"
#include "system/errors.h"

#include <memory>
#include <string>

namespace zelvar {
namespace geom {

void report(int specific, const std::string& message, const char* routine, int severity = kError);

// Appends the item to the open segment (or open LOD); kNoKey, reported, when nothing is open.
Key insert(std::unique_ptr<Geometry> item, const char* routine);
// The same for an item handed over raw (freed when nothing is open): no moved-from holder is left
// at the call site to test and destroy.
Key insert(Geometry* item, const char* routine);
// The same into the segment a path names (created when missing).
Key insertAt(const char* path, std::unique_ptr<Geometry> item, const char* routine);

// The live item a key names, reported when there is none.
Item* find(long key, const char* routine);
// The shell data of a shell or mesh key, reported otherwise.
ShellData* findShellData(long key, const char* routine, Item** itemOut = nullptr);

// Moves the attributes set on single vertices, faces and edges of the item along with an edit of its
// shell; those whose element is gone are dropped.
void followEdit(Item& item, const ShellData::EditMaps& maps);

// Marks the owner chain as changed after an edit (bounding, redraw).
void touched(Item& item);

// The shell (or mesh) whose sub-item frame is innermost: face, vertex, edge, region open. Null
// (reported) when the innermost frame is not of `kind`.
ShellData* openSubItem(FrameKind kind, const char* routine, const OpenFrame** frame = nullptr);

// ---- what attribute calls need when a sub-item is open ------------------------------------------
// Per-vertex and per-face settings of the open vertex, face or edge (attribute module's calls go here
// when the innermost frame is one of them). False when the index is out of range.
bool setVertexColor(ShellData& s, int vertex, const float rgb[3], int targetMask);
bool setVertexColorIndex(ShellData& s, int vertex, float index, int targetMask);
bool unsetVertexColor(ShellData& s, int vertex);
bool setFaceColor(ShellData& s, int face, const float rgb[3]);
bool setFaceColorIndex(ShellData& s, int face, float index);
bool unsetFaceColor(ShellData& s, int face);
bool setVertexVisibility(ShellData& s, int vertex, bool on);
bool setFaceVisibility(ShellData& s, int face, bool on);
bool setEdgeVisibility(ShellData& s, int a, int b, bool on);
// "faces", "edges", "markers"/"vertices" words of a colour target text → mask of VertexColorTarget bits;
// 0 when the text names none.
int colorTargets(const char* text);

// The current ink polyline of a segment, restarted by ZC_Restart_Ink.
Key insertInk(float x, float y, float z, const char* routine);
void restartInk();
void rollbackInk(int n, const char* routine);
// Whether the polyline is the current ink polyline of its segment.
bool isCurrentInk(PointsItem& polyline);

}  // namespace geom
}  // namespace zelvar

#endif
