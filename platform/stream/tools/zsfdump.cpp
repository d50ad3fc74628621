// zsfdump FILE (--help): one line per record of a ZSF file: offset, opcode, record kind, payload size and, for
// the records that carry one, a short summary (version, name, text). Reads the framing only, so it
// also lists files whose records the graphics system would refuse.
#include "zelvar_stream/opcodes.h"

#include <cerrno>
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

const char kUsage[] =
    "usage: zsfdump FILE\n"
    "Lists the records of a ZSF file, one line each: offset, opcode, indentation by segment, record kind,\n"
    "payload size and a short summary. Problems go to standard error; the exit status is 0 for a file\n"
    "read to its end, 1 for a file that cannot be read or is not a ZSF stream, 2 for a usage error.\n";

// Prints the failure on standard error, after the listing so far.
int fail(const char* file, const char* what, std::size_t at) {
  std::fflush(stdout);
  std::fprintf(stderr, "zsfdump: %s: %s at byte %zu\n", file, what, at);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 2 || argv[1][0] == '-') {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const char* file = argv[1];
  std::FILE* f = std::fopen(file, "rb");
  if (!f) {
    std::fprintf(stderr, "zsfdump: cannot open %s: %s\n", file, std::strerror(errno));
    return 1;
  }
  std::vector<unsigned char> bytes;
  unsigned char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
  const bool readError = std::ferror(f) != 0;
  const int readErrno = errno;
  std::fclose(f);
  if (readError) {
    std::fprintf(stderr, "zsfdump: cannot read %s: %s\n", file, std::strerror(readErrno));
    return 1;
  }
  // A stream begins with its header record; anything else is not a ZSF file, even an empty one.
  if (bytes.empty()) return fail(file, "empty file, not a ZSF stream (no header record)", 0);
  if (bytes[0] != TKE_Header) return fail(file, "not a ZSF stream (no header record)", 0);

  std::size_t at = 0, records = 0;
  int depth = 0;
  while (at < bytes.size()) {
    unsigned op = bytes[at];
    const char* name = kind_name(op);
    if (!name) {
      char what[96];
      std::snprintf(what, sizeof what, "record %zu has the unknown opcode 0x%02X; the rest cannot be listed",
                    records, op);
      return fail(file, what, at);
    }
    std::printf("%08zx  %02X  %*s", at, op, depth * 2, "");
    if (op == TKE_Termination) {
      std::printf("%s\n", name);
      ++at;
      ++records;
      depth = 0;
      continue;
    }
    char cut[96];
    std::snprintf(cut, sizeof cut, "record %zu (%s) is cut short", records, name);
    if (op == TKE_Skip_Record) {
      std::size_t n = at + 1 < bytes.size() ? bytes[at + 1] : 0;
      std::size_t size = 1 + n + 9;
      if (at + 1 + size > bytes.size()) {
        std::printf("%s: cut short\n", name);
        return fail(file, cut, at);
      }
      std::printf("%s \"%s\"\n", name, std::string(reinterpret_cast<const char*>(&bytes[at + 2]), n).c_str());
      at += 1 + size;
      ++records;
      continue;
    }
    if (at + 5 > bytes.size() || u32_at(&bytes[at + 1]) > bytes.size() - at - 5) {
      std::printf("%s: cut short\n", name);
      return fail(file, cut, at);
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
