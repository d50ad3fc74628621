#pragma once
// TiledImageStore: a view's scene rendered offscreen at printer resolution for two-pass printing.
// A raster larger than the largest tile edge is rendered tile by tile into one reused tile buffer,
// kept as deflated rows in self-deleting temporary files regrouped into bands of 250 image rows, and
// read back band by band (one band cached) when the hardcopy driver pulls the texture's rows through
// the image-source callback. One store serves one pass of one print.
//
// The texture's "source callback data" is a handle checked against the live stores, never an
// address: a definition read from a file cannot make the callback touch memory.
#include <cstdio>
#include <vector>

#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"
#include "../foundation/Z_FORMAT_TEXT.h"

class Z_API TiledImageStore {
 public:
  // width and height in paper units, dpi dots per unit: the image is (int)(width × dpi) by
  // (int)(height × dpi) pixels. scene: the segment to render; driverType: the view's driver type, a
  // preference for the offscreen driver; maxTileEdge: the largest tile edge in pixels.
  TiledImageStore(double width, double height, double dpi, long scene, const char* driverType,
                  int maxTileEdge = GetMaxTileSize());
  // Undefines the texture, deletes the image and driver segments and closes (deletes) the band files.
  ~TiledImageStore();
  TiledImageStore(const TiledImageStore&) = delete;
  TiledImageStore& operator=(const TiledImageStore&) = delete;

  static int GetMaxTileSize() { return 4096; }

  // Window colours of the raster (a vertical gradient from top to bottom over the whole image);
  // white when not set.
  void SetWindowColors(const ZPoint& top, const ZPoint& bottom);
  // Rendering options and visibility of the offscreen driver segment.
  void SetRenderingOptions(const char* options);
  void SetVisibility(const char* visibility);

  // Renders the image; false when it is empty or a temporary file, a compression or a file
  // operation failed.
  bool Render();

  int GetWidth() const { return m_ImageWidth; }
  int GetHeight() const { return m_ImageHeight; }
  int GetTileRows() const { return m_TileRows; }
  int GetTileColumns() const { return m_TileColumns; }
  int GetTileWidth() const { return m_TileWidth; }
  int GetTileHeight() const { return m_TileHeight; }
  int GetBandCount() const { return static_cast<int>(m_BandFiles.size()); }
  // The RGBA pixels of image row y (GetTileColumns() × GetTileWidth() pixels, at least GetWidth()),
  // valid until the next call; null for a row outside the image or one that cannot be read back.
  const unsigned char* GetRow(int y);

  const char* GetTextureName() const { return m_TextureName.text(); }
  void DefineTexture();
  void UndefineTexture();
  long GetHandle() const { return m_Handle; }

  // The image-source routine of a several-tile texture: data is a store's handle; an unknown handle
  // or a row outside the image gives no data (*has_data 0).
  static void tiled_image_source_callback(int row, int* width, int* height, int* has_data, void** row_data,
                                          void* data);

 private:
  friend struct TiledImageStoreAccess;  // tests and fuzz targets reach the band files

  bool RenderTiles();
  bool RegroupTilesIntoBands(std::vector<FILE*>& tileFiles);
  const unsigned char* GetBandRow(int y);
  void SetTileWindowColor(int column, int row);
  // Deflates pixels × bytesPerPixel bytes of row and writes the 32-bit length and the data; false
  // when the deflated row is not smaller than the row or a write fails.
  bool WriteCompressedRow(int bytesPerPixel, const unsigned char* row, int pixels, FILE* file);
  // Reads one stored row of rowBytes bytes into buffer: 1 a row, 0 the end marker, -1 no length,
  // -2 a length above the row's size or a short read, -3 data that does not inflate to the row.
  int ReadCompressedRow(FILE* file, unsigned char* buffer, int rowBytes);
  static bool WriteBandEnd(FILE* file);

  std::vector<unsigned char> m_TileBuffer;
  std::vector<unsigned char> m_BandBuffer;
  std::vector<unsigned char> m_Scratch;
  long m_ImageSegmentKey;
  std::vector<FILE*> m_BandFiles;
  int m_TileRows, m_TileColumns, m_TileHeight, m_TileWidth, m_TileCount;
  int m_ImageWidth, m_ImageHeight;
  int m_CachedBand;
  int m_BytesPerPixel;
  int m_RowsPerBand;
  long m_DriverKey;
  ZPoint m_TopColor, m_BottomColor;
  Z_FORMAT_TEXT m_ImageName, m_TextureName;
  long m_Handle;
  bool m_bTextureDefined;
  bool m_bTileBufferStale;  // the tile buffer holds another store's pixels until rendered
};
