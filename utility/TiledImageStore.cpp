// Offscreen rasters of two-pass printing, rendered in tiles and kept as deflated rows on disk.
#include "utility/TiledImageStore.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>

#include "core/ZDB.h"
#include "foundation/Z_POINTER_TEXT.h"
#include "foundation/vtemp.h"
#include "rendering/ZImManager.h"
#include "utility/ZBestImageDriver.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace {

// Live stores by handle: the texture definition carries the handle, and the callback looks it up.
std::map<long, TiledImageStore*>& liveStores() {
  // Built on first use, so a store created during static initialisation still finds a constructed
  // map.
  static std::map<long, TiledImageStore*> stores;
  return stores;
}
long nextHandle = 1;

// Gives null once the store is gone, because the destructor erases its entry. A raw pointer in the
// texture definition could not be checked this way.
TiledImageStore* storeFromHandle(long handle) {
  const auto it = liveStores().find(handle);
  return it == liveStores().end() ? nullptr : it->second;
}

// Every tile file is closed (and so deleted) however the rendering ends.
struct FileList {
  // Slots start as null, so an early return closes just the files opened so far.
  std::vector<FILE*> files;
  explicit FileList(size_t n) : files(n, nullptr) {}
  ~FileList() {
    for (FILE* f : files)
      if (f) std::fclose(f);
  }
};

// The tile buffer of the last large store, kept for the next print's: a page-sized buffer of fresh
// pages costs more to touch than the raster costs to draw into it.
constexpr size_t kSpareTileMinBytes = size_t(1) << 20;
// Held while the constructor and destructor swap buffers with the spare one.
std::mutex spareTileLock;
std::vector<unsigned char>& spareTileBuffer() {
  static auto* spare = new std::vector<unsigned char>;  // never freed: a store may outlive statics
  return *spare;
}

// Native byte order is enough, as the store that writes these files is also the one that reads
// them back.
bool writeLength(FILE* file, int32_t length) { return std::fwrite(&length, sizeof length, 1, file) == 1; }

}  // namespace

// An unusable size leaves the image 0 by 0 and the driver key at -1, so Render returns false and
// GetRow returns null instead of the constructor failing.
TiledImageStore::TiledImageStore(double width, double height, double dpi, long scene, const char* driverType,
                                 int maxTileEdge)
    : m_ImageSegmentKey(-1),
      m_TileRows(1),
      m_TileColumns(1),
      m_TileHeight(0),
      m_TileWidth(0),
      m_TileCount(1),
      m_ImageWidth(0),
      m_ImageHeight(0),
      m_CachedBand(-1),
      m_BytesPerPixel(4),
      m_RowsPerBand(250),
      m_DriverKey(-1),
      m_TopColor(1, 1, 1),
      m_BottomColor(1, 1, 1),
      m_Handle(nextHandle++),
      m_bTextureDefined(false),
      m_bTileBufferStale(false) {
  liveStores()[m_Handle] = this;
  const double w = width * dpi, h = height * dpi;
  const double edge = maxTileEdge > 0 ? maxTileEdge : GetMaxTileSize();
  // Bounded so that sizes from a broken page description cannot overflow the buffers' arithmetic.
  const bool usable = std::isfinite(w) && std::isfinite(h) && w >= 1 && h >= 1 && w < 1e6 && h < 1e6;
  if (usable) {
    m_ImageWidth = static_cast<int>(w);
    m_ImageHeight = static_cast<int>(h);
    // Adding 1 before truncating makes the tiles cover the whole image. With w = 5000, h = 3000
    // and an edge of 2048 there are int(2.44) = 2 rows and int(3.44) = 3 columns of tiles, each
    // 1501 high and 1667 wide. Together they span 5001 by 3002 pixels, so the last column and row
    // reach slightly past the image.
    m_TileRows = static_cast<int>(h / edge + 1);
    m_TileColumns = static_cast<int>(w / edge + 1);
    m_TileHeight = static_cast<int>(h / m_TileRows + 1);
    m_TileWidth = static_cast<int>(w / m_TileColumns + 1);
    m_TileCount = m_TileRows * m_TileColumns;
    // The band count is rounded up: 3000 rows give 12 bands of 250, and 3001 rows give 13. A
    // single tile is read straight from the tile buffer and needs no band files.
    if (m_TileCount > 1) m_BandFiles.assign(static_cast<size_t>((m_ImageHeight + m_RowsPerBand - 1) / m_RowsPerBand), nullptr);
  }
  const size_t tileBytes = static_cast<size_t>(m_BytesPerPixel) * m_TileHeight * m_TileWidth;
  {
    std::lock_guard<std::mutex> hold(spareTileLock);
    std::vector<unsigned char>& spare = spareTileBuffer();
    // Swapping leaves the spare empty, so two live stores cannot draw into the same buffer. The
    // buffer taken may be larger than tileBytes; rows are addressed through m_TileWidth, so the
    // surplus does no harm.
    if (tileBytes >= kSpareTileMinBytes && spare.size() >= tileBytes) m_TileBuffer.swap(spare);
  }
  // A kept buffer holds the last print's pixels: rendering overwrites them all, and a row read
  // before that is cleared first (GetRow).
  m_bTileBufferStale = !m_TileBuffer.empty();
  if (m_TileBuffer.empty()) m_TileBuffer.assign(tileBytes, 0);

  m_ImageName = Z_FORMAT_TEXT("TwoPassPrintImage %d", ZDB::m_nextUID++);
  m_TextureName = Z_FORMAT_TEXT("TwoPassPrintTexture %d", ZDB::m_nextUID++);
  if (!usable) return;

  ZC_Open_Segment("/");
  m_ImageSegmentKey = ZC_Open_Segment("");
  // The image refers to m_TileBuffer instead of holding its own pixels, which is how rendered
  // tiles reach this object. The buffer must therefore not be resized or released while the image
  // segment exists.
  const long image = ZC_Insert_Image_By_Ref(0, 0, 0,
                                            Z_FORMAT_TEXT("name = %s, %s", m_ImageName.text(),
                                                          m_BytesPerPixel == 4 ? "rgba" : "rgb")
                                                .text(),
                                            m_TileWidth, m_TileHeight, m_TileBuffer.data());
  ZC_Close_Segment();
  ZC_Close_Segment();
  DefineTexture();

  ZBestImageDriver driver(driverType);
  m_DriverKey = ZC_Open_Segment(driver);
  ZC_Set_Window_Frame("off");
  ZC_Set_Handedness("left");
  // The device stands for one tile, so the page size is divided by the tile counts and converted
  // from inches to centimetres: a width of 10 over 2 columns gives 12.7.
  ZC_Set_Driver_Options(Z_FORMAT_TEXT("no border, isolated, disable input = all, use window id = (image key = %s%p), "
                                      "physical size = (%f, %f), hardcopy resolution = %d",
                                      ZUtility::extra_pointer_format(),
                                      reinterpret_cast<void*>(static_cast<intptr_t>(image)),
                                      width / m_TileColumns * 2.54, height / m_TileRows * 2.54, static_cast<int>(dpi))
                            .text());
  // Two nested segments: RenderTiles moves the outer one's window from tile to tile, while the
  // inner one includes the scene and stays as it is.
  ZC_Open_Segment("tiled window");
  ZC_Open_Segment("full window");
  ZC_Set_Heuristics("culling = (no maximum extent, view frustum)");
  ZC_Set_Rendering_Options("attribute lock = heuristics");
  ZC_Include_Segment_By_Key(scene);
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Close_Segment();
}

// The texture goes first because it draws on the image or on this store's callback. The image
// segment goes before the tile buffer is handed on, since the image refers to that memory.
TiledImageStore::~TiledImageStore() {
  UndefineTexture();
  m_BandBuffer.clear();
  if (m_ImageSegmentKey != -1) ZC_Delete_By_Key(m_ImageSegmentKey);
  for (FILE* f : m_BandFiles)
    if (f) std::fclose(f);
  if (m_DriverKey != -1) ZC_Delete_By_Key(m_DriverKey);
  liveStores().erase(m_Handle);
  if (m_TileBuffer.size() >= kSpareTileMinBytes) {
    std::lock_guard<std::mutex> hold(spareTileLock);
    std::vector<unsigned char>& spare = spareTileBuffer();
    // Keeps the larger of the two buffers; the smaller one ends up in m_TileBuffer and is freed
    // with the store.
    if (m_TileBuffer.size() > spare.size()) spare.swap(m_TileBuffer);
  }
}

// Takes effect at the next Render, where SetTileWindowColor reads both colours.
void TiledImageStore::SetWindowColors(const ZPoint& top, const ZPoint& bottom) {
  m_TopColor = top;
  m_BottomColor = bottom;
}

void TiledImageStore::SetRenderingOptions(const char* options) {
  if (m_DriverKey == -1 || !options) return;
  ZC_Open_Segment_By_Key(m_DriverKey);
  ZC_Set_Rendering_Options(options);
  ZC_Close_Segment();
}

void TiledImageStore::SetVisibility(const char* visibility) {
  if (m_DriverKey == -1 || !visibility) return;
  ZC_Open_Segment_By_Key(m_DriverKey);
  ZC_Set_Visibility(visibility);
  ZC_Close_Segment();
}

void TiledImageStore::DefineTexture() {
  if (m_bTextureDefined) return;
  // A single tile is already the complete image, so the texture can name it as its source. With
  // several tiles no image holds the whole raster, and the texture asks for rows through the
  // callback.
  if (m_TileCount == 1) {
    ZC_Define_Texture(m_TextureName.text(), Z_FORMAT_TEXT("source = %s", m_ImageName.text()).text());
  } else {
    // The callback is registered under the texture's own name, which keeps the registrations of
    // different stores apart and lets UndefineTexture remove just this one.
    ZImManager::GetCurrentZImManager()->RegisterOneCallback(m_TextureName.text(),
                                                            reinterpret_cast<void*>(&tiled_image_source_callback));
    Z_POINTER_TEXT handle(reinterpret_cast<void*>(static_cast<intptr_t>(m_Handle)));
    ZC_Define_Texture(m_TextureName.text(), Z_FORMAT_TEXT("source callback = '%s', source callback data = %s",
                                                          m_TextureName.text(), handle.text())
                                                .text());
  }
  m_bTextureDefined = true;
}

// The flag makes a repeated call harmless, so the destructor can call this whether or not the
// texture was undefined before.
void TiledImageStore::UndefineTexture() {
  if (!m_bTextureDefined) return;
  if (m_TileCount > 1) ZImManager::GetCurrentZImManager()->UnRegisterOneCallback(m_TextureName.text());
  ZC_UnDefine_Texture(m_TextureName.text());
  m_bTextureDefined = false;
}

// Gives each tile its slice of the vertical colour gradient; the column does not matter. With 2
// rows, row 0 runs from e = 1 (the top colour) to d = 0.5, and row 1 from 0.5 to 0 (the bottom
// colour). Neighbouring tiles thus meet in the same colour and no seam shows.
void TiledImageStore::SetTileWindowColor(int, int row) {
  float e = 1, d = 0;
  if (m_TileRows >= 2) {
    e = static_cast<float>(m_TileRows - row) / static_cast<float>(m_TileRows);
    d = static_cast<float>(m_TileRows - row - 1) / static_cast<float>(m_TileRows);
  }
  const ZPoint window = m_BottomColor + (m_TopColor - m_BottomColor) * e;
  const ZPoint contrast = m_BottomColor + (m_TopColor - m_BottomColor) * d;
  ZC_Set_Color(Z_FORMAT_TEXT("windows=(r=%f g=%f b=%f), window contrast = (r=%f g=%f b=%f)", window.x, window.y,
                             window.z, contrast.x, contrast.y, contrast.z)
                   .text());
}

bool TiledImageStore::Render() {
  // Also covers the sizes refused by the constructor, for which no driver segment was made.
  if (m_DriverKey == -1 || m_ImageWidth < 1 || m_ImageHeight < 1) return false;
  // Each update of the offscreen driver writes the whole tile.
  m_bTileBufferStale = false;
  if (m_TileCount > 1) return RenderTiles();
  ZC_Open_Segment_By_Key(m_DriverKey);
  SetTileWindowColor(0, 0);
  ZC_Set_Window_Pattern("Down");
  ZC_Update_One_Display(".");
  ZC_Close_Segment();
  m_CachedBand = 0;
  return true;
}

// Draws the tiles one after another into the single tile buffer and saves each to its own
// temporary file before the next update overwrites it. The files are then regrouped into bands of
// full image rows, because readers ask for rows and not for tiles.
bool TiledImageStore::RenderTiles() {
  FileList tiles(static_cast<size_t>(m_TileCount));
  const size_t rowBytes = static_cast<size_t>(m_BytesPerPixel) * m_TileWidth;
  for (int r = 0; r < m_TileRows; ++r) {
    for (int c = 0; c < m_TileColumns; ++c) {
      // The whole image as one window placed so that tile (r, c) fills the device.
      const float left = -1.0f - 2.0f * c;
      // The device shows -1 to 1, and each tile is 2 units wide. For a 5000 pixel wide image with
      // 1667 pixel tiles, column 1 gets left = -3 and right = about 3, so the middle third lands
      // on the device.
      const float right = left + 2.0f * m_ImageWidth / m_TileWidth;
      const float top = 1.0f + 2.0f * r;
      const float bottom = top - 2.0f * m_ImageHeight / m_TileHeight;
      ZC_Open_Segment_By_Key(m_DriverKey);
      ZC_Open_Segment("tiled window");
      ZC_Set_Window(left, right, bottom, top);
      SetTileWindowColor(c, r);
      ZC_Set_Window_Pattern("Down");
      ZC_Close_Segment();
      ZC_Update_One_Display(".");
      ZC_Close_Segment();

      FILE* file = open_temp_file();
      if (!file) return false;
      tiles.files[static_cast<size_t>(r * m_TileColumns + c)] = file;
      // Writes every row of the tile, even those below the image's last row; the regrouping stops
      // before it reaches them.
      for (int y = 0; y < m_TileHeight; ++y)
        if (!WriteCompressedRow(m_BytesPerPixel, &m_TileBuffer[y * rowBytes], m_TileWidth, file)) return false;
      // The regrouping reads this same stream from its start, and C requires a flush or a seek
      // between writing to a stream and reading from it.
      if (std::fflush(file) != 0 || std::fseek(file, 0, SEEK_SET) != 0) return false;
    }
  }
  return RegroupTilesIntoBands(tiles.files);
}

// Turns tile order into row order. For each image row it takes the next record from every tile
// file in that tile row, left to right, so each file is read straight through without seeking. The
// records are copied still compressed, which saves inflating and deflating them again.
bool TiledImageStore::RegroupTilesIntoBands(std::vector<FILE*>& tileFiles) {
  const int rowBytes = m_BytesPerPixel * m_TileWidth;
  m_Scratch.resize(static_cast<size_t>(rowBytes));
  FILE* band = nullptr;
  int bandIndex = -1;
  for (int r = 0; r < m_TileRows; ++r) {
    for (int row = 0; row < m_TileHeight; ++row) {
      const int y = r * m_TileHeight + row;
      // The last tile row may reach past the image; its surplus rows are left unread.
      if (y >= m_ImageHeight) break;
      // With 1501-row tiles, row 10 of tile row 1 is image row 1511 and belongs to band 6.
      const int b = y / m_RowsPerBand;
      if (b != bandIndex) {
        if (band && !WriteBandEnd(band)) return false;
        band = open_temp_file();
        if (!band) return false;
        m_BandFiles[static_cast<size_t>(b)] = band;
        bandIndex = b;
      }
      for (int c = 0; c < m_TileColumns; ++c) {
        FILE* tile = tileFiles[static_cast<size_t>(r * m_TileColumns + c)];
        int32_t n = 0;
        // A row's length is always positive, as zero is kept for the end marker, and a length
        // above rowBytes would overrun the scratch buffer.
        if (std::fread(&n, sizeof n, 1, tile) != 1 || n <= 0 || n > rowBytes) return false;
        if (std::fread(m_Scratch.data(), 1, static_cast<size_t>(n), tile) != static_cast<size_t>(n)) return false;
        if (!writeLength(band, n) || std::fwrite(m_Scratch.data(), 1, static_cast<size_t>(n), band) != static_cast<size_t>(n))
          return false;
      }
    }
  }
  return !band || WriteBandEnd(band);
}

// A zero length ends the band. It cannot be mistaken for a row, because WriteCompressedRow refuses
// to write an empty one.
bool TiledImageStore::WriteBandEnd(FILE* file) { return writeLength(file, 0) && std::fflush(file) == 0; }

bool TiledImageStore::WriteCompressedRow(int bytesPerPixel, const unsigned char* row, int pixels, FILE* file) {
  const int rowBytes = bytesPerPixel * pixels;
  if (m_Scratch.size() < static_cast<size_t>(rowBytes)) m_Scratch.resize(static_cast<size_t>(rowBytes));
  // Passed in as the room available and handed back as the compressed size.
  int length = rowBytes;
  if (!ZUtility::ZlibCompress(rowBytes, row, length, m_Scratch.data()) || length <= 0) return false;
  return writeLength(file, length) &&
         std::fwrite(m_Scratch.data(), 1, static_cast<size_t>(length), file) == static_cast<size_t>(length);
}

// Returns 1 for a row, 0 for the end marker, -1 if no length could be read, -2 for a bad length or
// a short record, and -3 if the data does not inflate to exactly rowBytes.
int TiledImageStore::ReadCompressedRow(FILE* file, unsigned char* buffer, int rowBytes) {
  int32_t n = 0;
  if (std::fread(&n, sizeof n, 1, file) != 1) return -1;
  if (n == 0) return 0;
  if (n < 0 || n > rowBytes) return -2;
  if (m_Scratch.size() < static_cast<size_t>(rowBytes)) m_Scratch.resize(static_cast<size_t>(rowBytes));
  if (std::fread(m_Scratch.data(), 1, static_cast<size_t>(n), file) != static_cast<size_t>(n)) return -2;
  int length = rowBytes;
  if (!ZUtility::ZlibDecompress(n, m_Scratch.data(), length, buffer) || length != rowBytes) return -3;
  return 1;
}

// The pointer leads into the store's own memory. With several tiles, a later call for a row of
// another band refills that memory, so a caller must use or copy the row first.
const unsigned char* TiledImageStore::GetRow(int y) {
  if (y < 0 || y >= m_ImageHeight) return nullptr;
  if (m_bTileBufferStale) {
    std::fill(m_TileBuffer.begin(), m_TileBuffer.end(), 0);
    m_bTileBufferStale = false;
  }
  // The step between rows is the tile width, not the image width: an 800 pixel wide image in one
  // tile has rows 801 pixels apart.
  if (m_TileCount == 1) return &m_TileBuffer[static_cast<size_t>(y) * m_BytesPerPixel * m_TileWidth];
  return GetBandRow(y);
}

// Loads the whole band that holds the row and keeps it, so reading rows in sequence inflates each
// band once. Row 1511 is row 11 of band 6.
const unsigned char* TiledImageStore::GetBandRow(int y) {
  const int b = y / m_RowsPerBand;
  if (b < 0 || b >= static_cast<int>(m_BandFiles.size()) || !m_BandFiles[static_cast<size_t>(b)]) return nullptr;
  const size_t rowBytes = static_cast<size_t>(m_BytesPerPixel) * m_TileWidth;
  const size_t imageRowBytes = rowBytes * m_TileColumns;
  if (b != m_CachedBand) {
    // Cleared before loading, so a band that fails halfway is not taken for a cached one by the
    // next call.
    m_CachedBand = -1;
    if (m_BandBuffer.empty()) m_BandBuffer.resize(imageRowBytes * m_RowsPerBand);
    FILE* file = m_BandFiles[static_cast<size_t>(b)];
    if (std::fseek(file, 0, SEEK_SET) != 0) return nullptr;
    // Exactly the band's rows, then the end marker: a damaged file fails rather than filling rows
    // from what happens to be there.
    const int rows = std::min(m_RowsPerBand, m_ImageHeight - b * m_RowsPerBand);
    for (int row = 0; row < rows; ++row)
      for (int c = 0; c < m_TileColumns; ++c)
        if (ReadCompressedRow(file, &m_BandBuffer[row * imageRowBytes + c * rowBytes], static_cast<int>(rowBytes)) != 1)
          return nullptr;
    // At the end marker ReadCompressedRow returns before it touches the buffer passed in, so the
    // scratch buffer is merely a placeholder here.
    if (ReadCompressedRow(file, m_Scratch.data(), static_cast<int>(rowBytes)) != 0) return nullptr;
    m_CachedBand = b;
  }
  return &m_BandBuffer[static_cast<size_t>(y % m_RowsPerBand) * imageRowBytes];
}

void TiledImageStore::tiled_image_source_callback(int row, int* width, int* height, int* has_data, void** row_data,
                                                  void* data) {
  // Set first, so that every early return below reports that there is no row.
  if (has_data) *has_data = 0;
  // The data pointer carries the handle's number and is never dereferenced. An unknown handle
  // yields a size of 0 by 0.
  TiledImageStore* store = storeFromHandle(static_cast<long>(reinterpret_cast<intptr_t>(data)));
  if (width) *width = store ? store->m_ImageWidth : 0;
  if (height) *height = store ? store->m_ImageHeight : 0;
  if (!store || !row_data) return;
  const unsigned char* pixels = store->GetRow(row);
  if (!pixels) return;
  *row_data = const_cast<unsigned char*>(pixels);
  if (has_data) *has_data = 1;
}
