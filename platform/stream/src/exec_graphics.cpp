// Execute and Interpret of the records: creating objects in the graphics system and reading them back.
#include "walker.h"

#include <cstdio>

#define ZSF_NOT_YET(CLASS)                                                                        \
  TK_Status CLASS::Execute(BStreamFileToolkit& tk) { return tk.Error(#CLASS ": not supported"); } \
  TK_Status CLASS::Interpret(BStreamFileToolkit& tk, long, int) { return tk.Error(#CLASS ": not supported"); }

ZSF_NOT_YET(ZTK_Referenced_Segment)
ZSF_NOT_YET(ZTK_Shell)
ZSF_NOT_YET(ZTK_Mesh)
ZSF_NOT_YET(ZTK_Polypoint)
ZSF_NOT_YET(ZTK_Line)
ZSF_NOT_YET(ZTK_Point)
ZSF_NOT_YET(ZTK_Circle)
ZSF_NOT_YET(ZTK_Ellipse)
ZSF_NOT_YET(ZTK_NURBS_Curve)
ZSF_NOT_YET(ZTK_Grid)
ZSF_NOT_YET(ZTK_Image)
ZSF_NOT_YET(ZTK_Text)
ZSF_NOT_YET(ZTK_Cutting_Plane)
ZSF_NOT_YET(ZTK_Spot_Light)
ZSF_NOT_YET(ZTK_Area_Light)
ZSF_NOT_YET(TK_Camera)

TK_Status ZTK_Open_Segment::Execute(BStreamFileToolkit& tk) { return tk.Error("open segment: not supported"); }
TK_Status ZTK_Open_Segment::Interpret(BStreamFileToolkit&, long key, const char* name) {
  m_key = key;
  m_name = name ? name : "";
  return TK_Normal;
}
TK_Status ZTK_Open_Segment::Interpret(BStreamFileToolkit& tk, long key, int) { return Interpret(tk, key, ""); }
TK_Status TK_Close_Segment::Execute(BStreamFileToolkit& tk) {
  if (!tk.PopSegment()) return tk.Error("close segment without an open segment");
  return TK_Normal;
}
TK_Status ZTK_PolyPolypoint::Execute(BStreamFileToolkit& tk) { return tk.Error("poly-polypoint: not supported"); }

bool zsf_plan_tree(BStreamFileToolkit&, ZTK_Walker&, const char*) { return true; }
long zsf_root_key() { return -1; }
void zsf_report_error(const char* message) { std::fprintf(stderr, "zelvar stream: %s\n", message); }
void zsf_install_attribute_handlers(BStreamFileToolkit&) {}
