#pragma once
// ZPieChart: slices as circular wedges around the plot origin, each as large as its share of the
// sum of the slice values, coloured in turn from the "Pie" colour map, optionally labelled beside
// the wedge, with a circular frame and a title above the pie.
//
// A total of 0 draws no wedges (labels and frame as usual); an empty colour map sets no colours.
#include "../graphs/ZBaseGraph.h"

// One slice: its value, the segment of its wedge and its label.
struct Z_API ZGraphPieSlice {
  double m_Value = 0;
  long m_SegmentKey = 0;
  long m_LabelKey = -1;  // -1 while the slice has no label
};

class Z_API ZPieChart : public ZBaseGraph {
 public:
  explicit ZPieChart(long segmentKey);
  ZPieChart(const ZPieChart&) = delete;
  ZPieChart& operator=(const ZPieChart&) = delete;
  ~ZPieChart() override;

  void SetPlotTitle(const char* title) override;
  void SetPlotUnicodeTitle(unsigned short* title) override;
  // Legend, then frame and pie.
  void Update() override;
  // Stores the origin, redraws pie and frame and moves the title.
  void SetPlotOrigin(ZPoint origin) override;

  void SetPieRadius(double radius);
  double GetPieRadius() const { return m_Radius; }
  void SetPieColorMap(const char* map);
  void GetPieColorMap(char* map);
  // space null means "RGB".
  void SetPieColorMapByValue(int count, const ZPoint* values, const char* space);
  void GetPieColorMapByValue(int* count, ZPoint* values, char* space);
  void SetPieEdgeVisibility(bool visible);
  bool GetPieEdgeVisibility();
  void SetPieEdgeColor(const char* color);
  void GetPieEdgeColor(char* color);

  int AddPieSlice(double value);
  void RemovePieSlice(int id);
  void AddPieSliceLabel(int id, const char* text);
  void AddPieSliceUnicodeLabel(int id, const unsigned short* text);
  void RemovePieSliceLabel(int id);
  // A slice without a label gives "".
  void GetPieSliceLabelContents(int id, char* text);
  void GetPieSliceUnicodeLabelContents(int id, unsigned short* text);
  void SetPieSliceLabelTextFont(int id, const char* font);
  void GetPieSliceLabelTextFont(int id, char* font);

 protected:
  void DrawFrame() override;
  virtual void DrawPie();

 private:
  ZGraphPieSlice* Slice(int id);
  ZPoint TitlePoint() const;
  void Redraw();
  void InsertLabel(int id, const char* text, const unsigned short* utext);
  long PieKey();

  VArray<ZGraphPieSlice*> m_Slices;
  double m_Total;
  double m_Radius;
};
