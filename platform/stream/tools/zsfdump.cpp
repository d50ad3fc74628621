// zsfdump FILE: one line per record of a ZSF file: offset, opcode, record kind, payload size and, for
// the records that carry one, a short summary (version, name, text). Reads the framing only, so it
// also lists files whose records the graphics system would refuse.
#include "zelvar_stream/opcodes.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* kind_name(unsigned op) {
  switch (op) {
    case TKE_Termination: return "terminator";
    case TKE_Header: return "header";
    case TKE_Material: return "material";
    case TKE_PolyPolypoint: return "poly-polypoint";
    case TKE_XML: return "xml";
    case TKE_Begin_Attributes: return "attributes begin";
    case TKE_End_Attributes: return "attributes end";
    case TKE_Open_Segment: return "open segment";
    case TKE_Close_Segment: return "close segment";
    case TKE_Local_Light: return "local light";
    case TKE_Cutting_Plane: return "cutting plane";
    case TKE_Comment: return "comment";
    case TKE_Include_Segment: return "include";
    case TKE_Segment_Camera: return "segment camera";
    case TKE_Text_Attribute: return "text attribute";
    case TKE_Number_Attribute: return "number attribute";
    case TKE_Circle: return "circle";
    case TKE_User_Data: return "user data";
    case TKE_User_Index: return "user index";
    case 0x46: return "per-element data";
    case 0x4F: return "level of detail";
    case TKE_Texture_Definition: return "texture definitions";
    case TKE_Shader_Definition: return "shader definitions";
    case TKE_Named_Style_Definition: return "named-style definitions";
    case TKE_Glyph_Definition: return "glyph definitions";
    case TKE_Line_Style_Definition: return "line-style definitions";
    case TKE_Ellipse: return "ellipse";
    case TKE_Polygon: return "polygon";
    case TKE_Polyline: return "polyline";
    case TKE_Mesh: return "mesh";
    case TKE_NURBS_Curve: return "nurbs curve";
    case TKE_NURBS_Surface: return "nurbs surface";
    case TKE_Cylinder: return "cylinder";
    case TKE_PolyCylinder: return "polycylinder";
    case TKE_Sphere: return "sphere";
    case TKE_Shell: return "shell";
    case TKE_Text: return "text";
    case TKE_Marker: return "marker";
    case TKE_Circular_Chord: return "circular chord";
    case TKE_Spot_Light: return "spot light";
    case TKE_Area_Light: return "area light";
    case TKE_Circular_Arc: return "circular arc";
    case TKE_Distant_Light: return "distant light";
    case TKE_Elliptical_Arc: return "elliptical arc";
    case TKE_Grid: return "grid";
    case TKE_Image: return "image";
    case TKE_Line: return "line";
    case TKE_Circular_Wedge: return "circular wedge";
    case TKE_Text_With_Encoding: return "text with encoding";
    case TKE_Style_Segment: return "style";
    case TKE_Named_Style: return "named style";
    case TKE_Camera: return "camera";
    case TKE_Reference: return "reference";
    case TKE_Skip_Record: return "skip";
    default: return nullptr;
  }
}

std::uint32_t u32_at(const unsigned char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// A leading length-prefixed string of the payload, shortened for the listing.
std::string leading_string(const unsigned char* p, std::uint32_t size, std::uint32_t at = 0) {
  if (size < at + 4) return std::string();
  std::uint32_t n = u32_at(p + at);
  if (n > size - at - 4) return std::string();
  std::string s(reinterpret_cast<const char*>(p + at + 4), n > 60 ? 60 : n);
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20) c = '.';
  return n > 60 ? s + "..." : s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zsfdump FILE\n");
    return 2;
  }
  std::FILE* f = std::fopen(argv[1], "rb");
  if (!f) {
    std::fprintf(stderr, "zsfdump: cannot open %s\n", argv[1]);
    return 1;
  }
  std::vector<unsigned char> bytes;
  unsigned char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);

  std::size_t at = 0, records = 0;
  int depth = 0;
  while (at < bytes.size()) {
    unsigned op = bytes[at];
    const char* name = kind_name(op);
    std::printf("%08zx  %02X  %*s", at, op, depth * 2, "");
    if (!name) {
      std::printf("unknown opcode: the rest cannot be listed\n");
      return 1;
    }
    if (op == TKE_Termination) {
      std::printf("%s\n", name);
      ++at;
      ++records;
      depth = 0;
      continue;
    }
    if (op == TKE_Skip_Record) {
      std::size_t n = at + 1 < bytes.size() ? bytes[at + 1] : 0;
      std::size_t size = 1 + n + 9;
      if (at + 1 + size > bytes.size()) {
        std::printf("%s: cut short\n", name);
        return 1;
      }
      std::printf("%s \"%s\"\n", name, std::string(reinterpret_cast<const char*>(&bytes[at + 2]), n).c_str());
      at += 1 + size;
      ++records;
      continue;
    }
    if (at + 5 > bytes.size() || u32_at(&bytes[at + 1]) > bytes.size() - at - 5) {
      std::printf("%s: cut short\n", name);
      return 1;
    }
    std::uint32_t size = u32_at(&bytes[at + 1]);
    const unsigned char* p = &bytes[at + 5];
    std::printf("%s (%u bytes)", name, size);
    if (op == TKE_Header && size >= 7) std::printf(" version %u", u32_at(p + 3));
    if (op == TKE_Comment || op == TKE_Open_Segment || op == TKE_Include_Segment || op == TKE_Style_Segment ||
        op == TKE_Named_Style)
      std::printf(" \"%s\"", leading_string(p, size).c_str());
    if (op == TKE_Text_Attribute && size >= 1) std::printf(" class %u \"%s\"", p[0], leading_string(p, size, 1).c_str());
    if (op == TKE_Shell && size >= 4) std::printf(" %u points", u32_at(p) / 3);
    std::printf("\n");
    if (op == TKE_Open_Segment) ++depth;
    if (op == TKE_Close_Segment && depth > 0) --depth;
    at += 5 + size;
    ++records;
  }
  std::printf("%zu records, %zu bytes\n", records, bytes.size());
  return 0;
}
