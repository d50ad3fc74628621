#pragma once
// What one read of a scene file may cost beyond its own text. A few KB of uses nested in definitions
// would otherwise show more shapes than any view can draw, or read parts of the file again without
// end. One budget serves the whole read, nested re-reads and inlined files included; the bounds
// grow with the file, so no plain file comes near them.
#include <cstdint>
#include <string>
#include <unordered_map>

namespace zv_io {

class ReadBudget {
 public:
  // What the scene shows: shapes and their triangles (a line's segments count as triangles, a text's
  // letters and lines as the triangles that draw alike).
  struct Shown {
    uint64_t shapes = 0, triangles = 0;
  };

  // Shown shapes and triangles: each costs the view far more to draw than its text costs to read
  // (a shape some 100 µs, a triangle up to a µs where it is lit at its corners); a few KB of nested
  // uses stop at what opens and draws in about a second and a few hundred MB. The bounds grow with
  // the file from there, so that a plain file (100 uses of a part of 20,000 triangles, 2 M from
  // 450 KB) shows every part.
  static constexpr uint64_t kShapes = uint64_t(1) << 13;
  static constexpr uint64_t kTriangles = uint64_t(1) << 20;
  // Bytes read again, and points and triangles built by what is read again.
  static constexpr uint64_t kAgain = uint64_t(1) << 24;
  // A letter of text costs the view what about 64 triangles cost: laid in 3-D it fills some 60 of
  // them, with their time and memory. A line costs about two letters more (its layout and a draw of
  // its own).
  static constexpr uint64_t kLetterTriangles = 64, kLineTriangles = 128;
  // Pixels of the images read from files, each once however many nodes and uses show it: the largest
  // picture the image library decodes, and 1,024 more a byte of the file.
  static constexpr uint64_t kPixels = uint64_t(1) << 26, kPixelsPerByte = 1024;

  explicit ReadBudget(uint64_t fileSize = 0) { SetFileSize(fileSize); }
  void SetFileSize(uint64_t size) {
    m_MaxShown.shapes = kShapes + size / 4;
    m_MaxShown.triangles = kTriangles + 16 * size;
    m_MaxAgain = kAgain + 4 * size;
    m_MaxPixels = kPixels + kPixelsPerByte * size;
  }

  // ---- shown: built shapes count once, used definitions as often as they are used ----
  // A shape built over points; always counted, so that a definition knows what it shows.
  void Built(uint64_t points, uint64_t triangles) {
    ++m_Shown.shapes;
    m_Shown.triangles += triangles;
    if (m_Again > 0) m_AgainCost += points + triangles;
  }
  // About the triangles of a face list of length entries that holds faces faces (a face of n corners
  // n - 2 of them).
  static uint64_t Triangles(uint64_t length, uint64_t faces) { return length > 3 * faces ? length - 3 * faces : 0; }
  // A text of letters in lines, built as a shape; counted as the triangles that draw alike. Text the
  // file itself holds widens the bound by as much, since a byte of it is a letter: it is shown whole
  // and leaves its uses the room they had.
  void BuiltText(uint64_t letters, uint64_t lines) {
    const uint64_t triangles = letters * kLetterTriangles + lines * kLineTriangles;
    if (m_Again == 0) m_HeldText += triangles;
    m_Texts = true;
    Built(0, triangles);
  }
  Shown Now() const { return m_Shown; }
  // A definition (by its segment) read from mark to here: each use shows again what it showed.
  void Defined(long definition, const Shown& mark) {
    m_Defined[definition] = {m_Shown.shapes - mark.shapes, m_Shown.triangles - mark.triangles};
  }
  // Whether a use of the definition stays within the bound; counted when it does. The use is a step
  // of the view's walk of its own and counts as a shape, so that uses of nothing do not nest without
  // bound either; one of a definition no read here made counts only that.
  bool Use(long definition) {
    const auto d = m_Defined.find(definition);
    const Shown again = d == m_Defined.end() ? Shown() : d->second;
    if (Past(m_Shown.shapes, again.shapes + 1, m_MaxShown.shapes) ||
        Past(m_Shown.triangles, again.triangles, MaxTriangles()))
      return false;
    m_Shown.shapes += again.shapes + 1;
    m_Shown.triangles += again.triangles;
    return true;
  }
  // The read's note for a use left out (use says which, "USE X"): the first time only (empty after).
  std::string LeftOut(const std::string& use) {
    if (m_ShowNoted) return {};
    m_ShowNoted = true;
    return use + " and later uses are left out: the scene would show more than " +
           std::to_string(m_MaxShown.shapes) + " shapes or " + std::to_string(MaxTriangles()) + " triangles" +
           (m_Texts ? " (a letter of text counts as " + std::to_string(kLetterTriangles) + ", a line as " +
                          std::to_string(kLineTriangles) + " more)"
                    : "");
  }

  // ---- pixels of images read from files ----
  // Whether an image of pixels read from a file stays within the bound; counted when it does. Once one
  // does not, no later one is taken either.
  bool Pixels(uint64_t pixels) {
    if (m_PixelsPast || Past(m_Pixels, pixels, m_MaxPixels)) {
      m_PixelsPast = true;
      return false;
    }
    m_Pixels += pixels;
    return true;
  }
  // Whether an image was left out, and so every later one is.
  bool PixelsPast() const { return m_PixelsPast; }
  // The read's note for the image left out (image says which): the first time only (empty after).
  std::string PixelsLeftOut(const std::string& image) {
    if (m_PixelsNoted) return {};
    m_PixelsNoted = true;
    return image + " and later images are left out: the scene would show more than " +
           std::to_string(m_MaxPixels) + " pixels of images";
  }

  // ---- read again: bytes, and what is built while reading them ----
  // Whether another part of the file may be read again; when it may, EndAgain follows the read.
  bool BeginAgain() {
    if (m_AgainCost > m_MaxAgain) return false;
    ++m_Again;
    return true;
  }
  void EndAgain(uint64_t bytes) {
    --m_Again;
    m_AgainCost += bytes;
  }

 private:
  static bool Past(uint64_t now, uint64_t more, uint64_t most) { return now > most || more > most - now; }
  uint64_t MaxTriangles() const { return m_MaxShown.triangles + m_HeldText; }

  Shown m_Shown, m_MaxShown;
  // What the file's own texts count as, and whether any text was counted (the note says how).
  uint64_t m_HeldText = 0;
  bool m_Texts = false;
  uint64_t m_Pixels = 0, m_MaxPixels = 0;
  bool m_PixelsPast = false, m_PixelsNoted = false;
  std::unordered_map<long, Shown> m_Defined;
  bool m_ShowNoted = false;
  int m_Again = 0;  // re-reads under way, nested ones included
  uint64_t m_AgainCost = 0, m_MaxAgain = 0;
};

}  // namespace zv_io
