#pragma once
// What one read of a scene file may cost beyond its own text: parts of the file read again without
// end, or images past what any view can show. One budget serves the whole read, nested re-reads and
// inlined files included; the bounds grow with the file, so no plain file comes near them. Uses of a
// definition are not counted here: a use stays an include, as the file stores it, and the graphics
// system bounds what its walks make of the sharing.
#include <cstdint>
#include <string>

namespace zv_io {

class ReadBudget {
 public:
  // Bytes read again, and points and triangles built by what is read again.
  static constexpr uint64_t kAgain = uint64_t(1) << 24;
  // A letter of text costs what about 64 triangles cost: laid in 3-D it fills some 60 of them, with
  // their time and memory. A line costs about two letters more (its layout and a draw of its own).
  static constexpr uint64_t kLetterTriangles = 64, kLineTriangles = 128;
  // Pixels of the images read from files, each once however many nodes and uses show it: the largest
  // picture the image library decodes, and 1,024 more a byte of the file.
  static constexpr uint64_t kPixels = uint64_t(1) << 26, kPixelsPerByte = 1024;

  explicit ReadBudget(uint64_t fileSize = 0) { SetFileSize(fileSize); }
  void SetFileSize(uint64_t size) {
    m_MaxAgain = kAgain + 4 * size;
    m_MaxPixels = kPixels + kPixelsPerByte * size;
  }

  // ---- built: what a part of the file read again builds counts toward the read-again bound ----
  // A shape built over points.
  void Built(uint64_t points, uint64_t triangles) {
    if (m_Again > 0) m_AgainCost += points + triangles;
  }
  // About the triangles of a face list of length entries that holds faces faces (a face of n corners
  // n - 2 of them).
  static uint64_t Triangles(uint64_t length, uint64_t faces) { return length > 3 * faces ? length - 3 * faces : 0; }
  // A text of letters in lines, built as a shape; counted as the triangles that draw alike.
  void BuiltText(uint64_t letters, uint64_t lines) { Built(0, letters * kLetterTriangles + lines * kLineTriangles); }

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
  uint64_t m_Pixels = 0, m_MaxPixels = 0;
  bool m_PixelsPast = false, m_PixelsNoted = false;
  int m_Again = 0;  // re-reads under way, nested ones included
  uint64_t m_AgainCost = 0, m_MaxAgain = 0;
};

}  // namespace zv_io
