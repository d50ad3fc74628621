#pragma once
// The pixels Ghostscript draws for a printed page (PostScript or PDF), to check a page by what it
// shows rather than by the text of its file.
#include <unistd.h>

#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>

#include "support/TempDir.h"

namespace zvtest {

inline bool HaveGhostscript() { return access("/usr/bin/gs", X_OK) == 0; }

// Width, height and RGB rows top to bottom; empty when Ghostscript fails.
struct Picture {
  int width = 0, height = 0;
  std::string rgb;
  const unsigned char* at(int x, int y) const {
    return reinterpret_cast<const unsigned char*>(rgb.data()) + (static_cast<size_t>(y) * width + x) * 3;
  }
};

// The page drawn at `dpi` into `ppm`; Ghostscript's messages go to `ppm` + ".log".
inline Picture RenderPage(const std::string& page, const std::string& ppm, int dpi) {
  const std::string command = "/usr/bin/gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r" + std::to_string(dpi) +
                              " -sOutputFile='" + ppm + "' '" + page + "' > '" + ppm + ".log' 2>&1";
  Picture p;
  if (std::system(command.c_str()) != 0) return p;
  std::istringstream in(slurp(ppm));
  std::string magic;
  int depth = 0;
  in >> magic >> std::ws;
  while (in.peek() == '#') in.ignore(1 << 16, '\n');  // Ghostscript names itself in a comment
  in >> p.width >> p.height >> depth;
  in.get();
  p.rgb.assign(std::istreambuf_iterator<char>(in), {});
  if (magic != "P6" || depth != 255 || p.rgb.size() != static_cast<size_t>(p.width) * p.height * 3) return Picture();
  return p;
}

}  // namespace zvtest
