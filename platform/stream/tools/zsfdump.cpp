// zsfdump FILE (--help): one line per record of a ZSF file: offset, opcode, record kind, payload size and, for
// the records that carry one, a short summary (version, name, text). Reads the framing only, so it
// also lists files whose records the graphics system would refuse; a stream that stops before its
// terminator is an error (exit 1).
#include "zelvar/shown_text.h"
#include "zelvar_stream/opcodes.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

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
    case 0x2A: return "reopen segment";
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

// The file is read as it goes: only the start of each payload is kept, for the summary, so that a
// huge or endless input (a pipe, /dev/zero) costs no more memory than a small one.
class Input {
 public:
  explicit Input(std::FILE* f) : f_(f) {}
  // Reads exactly n bytes into out; false at an early end.
  bool read(unsigned char* out, std::size_t n) {
    const std::size_t got = std::fread(out, 1, n, f_);
    offset_ += got;
    return got == n;
  }
  // Passes over n bytes; false at an early end.
  bool skip(std::uint64_t n) {
    unsigned char scratch[65536];
    while (n > 0) {
      const std::size_t piece = n < sizeof scratch ? static_cast<std::size_t>(n) : sizeof scratch;
      if (!read(scratch, piece)) return false;
      n -= piece;
    }
    return true;
  }
  bool atEnd() {
    const int c = std::fgetc(f_);
    if (c == EOF) return true;
    std::ungetc(c, f_);
    return false;
  }
  std::uint64_t offset() const { return offset_; }

 private:
  std::FILE* f_;
  std::uint64_t offset_ = 0;
};

// What a summary looks at of a payload: a length, a class byte and 60 bytes of text.
constexpr std::uint32_t kKept = 72;
// Deeper segments are listed at this indentation.
constexpr int kMaxIndent = 32;

// A leading length-prefixed string of the payload (of which kept bytes are at hand), shortened and shown
// escaped.
std::string leading_string(const unsigned char* p, std::uint32_t size, std::uint32_t kept, std::uint32_t at = 0) {
  if (size < at + 4 || kept < at + 4) return std::string();
  std::uint32_t n = u32_at(p + at);
  if (n > size - at - 4) return std::string();
  const std::uint32_t shown = std::min<std::uint32_t>({n, 60, kept - at - 4});
  // Escaped as every message shows a file's text: a terminal must not obey what the file holds.
  const std::string s = zelvar::ShownText(reinterpret_cast<const char*>(p + at + 4), shown);
  return n > shown ? s + "..." : s;
}

const char kUsage[] =
    "usage: zsfdump FILE\n"
    "Lists the records of a ZSF file, one line each: offset, opcode, indentation by segment, record kind,\n"
    "payload size and a short summary. Problems go to standard error; the exit status is 0 for a file\n"
    "read to its end, 1 for a file that cannot be read or is not a ZSF stream, 2 for a usage error.\n";

// Prints the failure on standard error, after the listing so far.
int fail(const char* file, const std::string& what, std::uint64_t at) {
  std::fflush(stdout);
  std::fprintf(stderr, "zsfdump: %s: %s at byte %llu\n", file, what.c_str(), static_cast<unsigned long long>(at));
  return 1;
}

int list(std::FILE* f, const char* file) {
  Input in(f);
  // A stream begins with its header record; anything else is not a ZSF file, even an empty one.
  unsigned char first = 0;
  if (!in.read(&first, 1)) {
    if (std::ferror(f)) {
      std::fprintf(stderr, "zsfdump: cannot read %s: %s\n", file, std::strerror(errno));
      return 1;
    }
    return fail(file, "empty file, not a ZSF stream (no header record)", 0);
  }
  if (first != TKE_Header) return fail(file, "not a ZSF stream (no header record)", 0);
  std::ungetc(first, f);
  in = Input(f);
  std::uint64_t records = 0;
  int depth = 0;
  unsigned char op = 0;
  while (in.read(&op, 1)) {
    const std::uint64_t at = in.offset() - 1;
    const char* name = kind_name(op);
    std::printf("%08llx  %02X  %*s", static_cast<unsigned long long>(at), op, std::min(depth, kMaxIndent) * 2, "");
    if (!name) {
      std::printf("unknown opcode: the rest cannot be listed\n");
      return fail(file, "record " + std::to_string(records) + " has an unknown opcode", at);
    }
    ++records;
    if (op == TKE_Termination) {
      std::printf("%s\n", name);
      // The reader stops at the terminator; bytes after it belong to no stream.
      if (!in.atEnd()) {
        std::printf("bytes follow the terminator: not listed\n");
        return fail(file, "bytes follow the terminator", in.offset());
      }
      std::printf("%llu records, %llu bytes\n", static_cast<unsigned long long>(records),
                  static_cast<unsigned long long>(in.offset()));
      return 0;
    }
    if (op == TKE_Skip_Record) {
      unsigned char n = 0;
      unsigned char text[256];
      if (!in.read(&n, 1) || !in.read(text, n) || !in.skip(9)) {
        std::printf("%s: cut short\n", name);
        return fail(file, "record " + std::to_string(records - 1) + " (" + name + ") is cut short", at);
      }
      std::printf("%s \"%s\"\n", name, zelvar::ShownText(reinterpret_cast<const char*>(text), n).c_str());
      continue;
    }
    unsigned char length[4];
    if (!in.read(length, 4)) {
      std::printf("%s: cut short\n", name);
      return fail(file, "record " + std::to_string(records - 1) + " (" + name + ") is cut short", at);
    }
    const std::uint32_t size = u32_at(length);
    unsigned char p[kKept];
    const std::uint32_t kept = std::min(size, kKept);
    if (!in.read(p, kept) || !in.skip(size - kept)) {
      std::printf("%s: cut short\n", name);
      return fail(file, "record " + std::to_string(records - 1) + " (" + name + ") is cut short", at);
    }
    std::printf("%s (%u bytes)", name, size);
    if (op == TKE_Header && kept >= 7) std::printf(" version %u", u32_at(p + 3));
    if (op == TKE_Comment || op == TKE_Open_Segment || op == TKE_Include_Segment || op == TKE_Style_Segment ||
        op == TKE_Named_Style)
      std::printf(" \"%s\"", leading_string(p, size, kept).c_str());
    if (op == TKE_Text_Attribute && kept >= 1)
      std::printf(" class %u \"%s\"", p[0], leading_string(p, size, kept, 1).c_str());
    if (op == TKE_Shell && kept >= 4) std::printf(" %u points", u32_at(p) / 3);
    if (op == TKE_Open_Segment && depth > kMaxIndent) std::printf(" [depth %d]", depth);
    std::printf("\n");
    if (op == TKE_Open_Segment || op == 0x2A) ++depth;
    if (op == TKE_Close_Segment && depth > 0) --depth;
  }
  if (std::ferror(f)) {
    std::fprintf(stderr, "zsfdump: cannot read %s: %s\n", file, std::strerror(errno));
    return 1;
  }
  std::printf("the stream ends before its terminator: cut short\n");
  return fail(file, "the stream ends before its terminator", in.offset());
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
  // The name as messages show it: a file's name can hold what a terminal obeys too.
  const std::string file = zelvar::ShownText(argv[1]);
  std::FILE* f = std::fopen(argv[1], "rb");
  if (!f) {
    std::fprintf(stderr, "zsfdump: cannot open %s: %s\n", file.c_str(), std::strerror(errno));
    return 1;
  }
  const int status = list(f, file.c_str());
  std::fclose(f);
  return status;
}
