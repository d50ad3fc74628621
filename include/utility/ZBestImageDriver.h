#pragma once
// ZBestImageDriver: names a fresh offscreen driver segment on the best image driver the graphics
// system has: a hardware one ("dx9", "opengl2", "opengl") when its driver segment exists, else the
// software image driver. The object owns the path only; whoever renders through it deletes the
// driver segment.
#include "../foundation/ZExport.h"
#include "../foundation/Z_FORMAT_TEXT.h"

class Z_API ZBestImageDriver {
 public:
  // requested: a driver type to prefer (taken when it names an "opengl", "dx" or "image" driver
  // whose segment exists); null for the default choice.
  explicit ZBestImageDriver(const char* requested = nullptr);
  ZBestImageDriver(const ZBestImageDriver& other) = default;
  ZBestImageDriver& operator=(const ZBestImageDriver& other) = default;
  ~ZBestImageDriver() = default;

  // The driver segment's key; the first call creates the segment.
  long GetKey() const;
  operator char const*() const { return m_Path.text(); }
  operator char*() { return const_cast<char*>(m_Path.text()); }

 private:
  Z_FORMAT_TEXT m_Path;
};
