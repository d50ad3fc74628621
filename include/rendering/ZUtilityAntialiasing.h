#pragma once
// ZUtilityAntialiasing: a view's supersampled picture. The scene is rendered offscreen at twice the
// window size, each 2 x 2 block is averaged, and the result is shown as the window background while
// the scene itself is skipped; Hide puts the window colour and the callbacks back.
#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"
#include "zelvar/zic.h"

class ZBaseView;

class Z_API ZUtilityAntialiasing {
 public:
  explicit ZUtilityAntialiasing(ZBaseView* view);
  // Sharing the buffer and the segments with a copy would free them twice.
  ZUtilityAntialiasing(const ZUtilityAntialiasing&) = delete;
  ZUtilityAntialiasing& operator=(const ZUtilityAntialiasing&) = delete;
  // Deletes the offscreen segments and the picture.
  virtual ~ZUtilityAntialiasing();

  // Renders and averages the picture; false when the window has no size, the offscreen update was
  // interrupted or the averaging was.
  bool CreateImage();
  // The picture as the window background, the scene skipped; nothing changes when CreateImage fails.
  void Show(int mode);
  void Hide();
  bool GetShowState() const { return m_bShown; }
  // The averaged picture (3 bytes a pixel, rows top down) and its size; null before the first picture.
  const unsigned char* GetImage() const { return m_pImage; }
  void GetImageSize(int& width, int& height) const { width = m_Width; height = m_Height; }

  // Picture rows [rowBegin, rowEnd) of width w from the supersampled rows (bigWidth pixels, 3 bytes
  // each): each factor × factor block becomes the truncated mean of its samples.
  static void AverageRows(const unsigned char* big, int bigWidth, unsigned char* image, int w, int rowBegin,
                          int rowEnd, int factor);

  static void RegisterCallbacks();
  static void skip_segment_tree(const zic_rendition_s* rendition, const ZIC_Segment_Info_s* info);
  static void draw_thick_polyedges(const zic_rendition_s* rendition, int count, const zic_dc_point* points);
  static void draw_thick_polylines(const zic_rendition_s* rendition, int count, const zic_dc_point* points);

 protected:
  void GetWindowSize(int& width, int& height);

 private:
  void deleteOffscreen();

  static int s_Factor;

  ZBaseView* m_pView;
  unsigned char* m_pImage;
  long m_ImageSegmentKey;
  int m_Width, m_Height;
  bool m_bShown;
  int m_ShowMode;
  char m_SavedTreeCallback[4096];
  char m_SavedWindowCallback[4096];
  bool m_bRebuild;
  char m_SupersampledPath[4096];
  char m_DriverPath[4096];
  bool m_bFirstUse;
  long m_SupersampledKey;
  // The window colour Hide puts back, read before Show replaced it by the picture.
  ZPoint m_WindowColor;
  bool m_bWindowColorRead;
};
