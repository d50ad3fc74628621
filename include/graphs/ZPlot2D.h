#pragma once
// ZPlot2D: the x-y chart. Two axes with ticks and numbered labels, a grid (none, rectangular or
// polar), a frame around the plotted area, a title above it, an optional aspect ratio that scales
// the graph segment, and data sets shown as markers, lines, polygons and bars.
//
// Members: plot-wide operations; axes; grid; aspect ratio; data sets and their attributes.
//
// Frequencies are positive distances: a tick or grid frequency (or polar angle step) that is not
// above 0 draws no ticks or grid lines, and no loop makes more than 10,000 of them.
#include "../graphs/ZBaseGraph.h"

enum ZGraphAxisScale : int { ZGraphAxisLinear = 1, ZGraphAxisLogarithmic = 2 };
enum ZGraphAxisSelection : int { ZGraphXAxis = 1, ZGraphYAxis = 2 };
enum ZGraphGridType : int { ZGraphGridNone = 1, ZGraphGridRectangular = 2, ZGraphGridPolar = 3 };
enum ZGraphPlotType : int { ZGraphPlotPoints = 1, ZGraphPlotLines = 2, ZGraphPlotBars = 3 };

// One axis: its range, scale, ticks, labels and grid, and its segment.
struct Z_API ZGraphAxis {
  bool m_bVisible = true;
  double m_Min = -4, m_Max = 4;
  ZGraphAxisScale m_Scale = ZGraphAxisLinear;
  double m_FactorOrBase = 1;
  double m_TickFrequency = 1;
  double m_TickSize = 0.1;
  int m_Precision = -1;  // negative: automatic
  bool m_bLabelsVisible = true;
  double m_GridFrequency = 1;  // on the y axis also the angle step of the polar grid
  double m_GridMin = -4, m_GridMax = 4;
  long m_SegmentKey = -1;
};

// One series of points: its segment under "Points" and how it is drawn.
struct Z_API ZGraphDataSetNode {
  long m_SegmentKey = 0;
  int m_PointCount = 0;
  ZGraphPointFormat m_Format = ZGraphPointCartesian;
  bool m_bLineVisible = false;
  bool m_bBarVisible = false;
  double m_BarWidth = 1.0;
  bool m_bPolygonVisible = false;
};

class Z_API ZPlot2D : public ZBaseGraph {
 public:
  ZPlot2D(long segmentKey, ZGraphPlotType type);
  ZPlot2D(const ZPlot2D&) = delete;
  ZPlot2D& operator=(const ZPlot2D&) = delete;
  ~ZPlot2D() override;

  void SetPlotTitle(const char* title) override;
  void SetPlotUnicodeTitle(unsigned short* title) override;
  // Legend, then axes, grid and frame, then the stored aspect ratio again. Data sets stay as drawn.
  void Update() override;
  // Stores the origin and redraws the axes.
  void SetPlotOrigin(ZPoint origin) override;
  ZGraphPlotType GetPlotType() const { return m_PlotType; }

  void SetGridType(ZGraphGridType type);
  ZGraphGridType GetGridType() const { return m_GridType; }
  void SetGridVisibility(bool visible);
  bool GetGridVisibility();
  void SetGridPattern(const char* pattern);
  void GetGridPattern(char* pattern);
  void SetGridColor(const char* color);
  void GetGridColor(char* color);

  // Scales the graph segment so that the plotted box's width over its height is ratio; a ratio
  // that is not above 0 does nothing.
  void SetAspectRatio(double ratio);
  double GetAspectRatio() const { return m_AspectRatio; }
  void UnSetAspectRatio();

  // Axis operations; a selection other than 1 or 2 changes nothing and getters give 1 (scale),
  // -1 (numbers), false, or leave their outputs unwritten.
  void SetAxisRange(ZGraphAxisSelection axis, double min, double max);
  void GetAxisRange(ZGraphAxisSelection axis, double* min, double* max);
  void SetAxisScale(ZGraphAxisSelection axis, ZGraphAxisScale scale, double factorOrBase);
  ZGraphAxisScale GetAxisScale(ZGraphAxisSelection axis, double* factorOrBase);
  void SetAxisVisibility(ZGraphAxisSelection axis, bool visible);
  bool GetAxisVisibility(ZGraphAxisSelection axis);
  void SetAxisColor(ZGraphAxisSelection axis, const char* color);
  void GetAxisColor(ZGraphAxisSelection axis, char* color);
  void SetAxisWeight(ZGraphAxisSelection axis, float weight);
  float GetAxisWeight(ZGraphAxisSelection axis);
  void SetAxisTickFrequency(ZGraphAxisSelection axis, double frequency);
  double GetAxisTickFrequency(ZGraphAxisSelection axis);
  void SetAxisPrecision(ZGraphAxisSelection axis, int precision);
  int GetAxisPrecision(ZGraphAxisSelection axis);
  void SetAxisTickSize(ZGraphAxisSelection axis, double size);
  double GetAxisTickSize(ZGraphAxisSelection axis);
  void SetAxisGridFrequency(ZGraphAxisSelection axis, double frequency);
  double GetAxisGridFrequency(ZGraphAxisSelection axis);
  void SetAxisGridRange(ZGraphAxisSelection axis, double min, double max);
  void GetAxisGridRange(ZGraphAxisSelection axis, double* min, double* max);
  void SetAxisLabelVisibility(ZGraphAxisSelection axis, bool visible);
  bool GetAxisLabelVisibility(ZGraphAxisSelection axis);
  void SetAxisLabelTextFont(ZGraphAxisSelection axis, const char* font);
  void GetAxisLabelTextFont(ZGraphAxisSelection axis, char* font);
  void SetAxisLabelTextColor(ZGraphAxisSelection axis, const char* color);
  void GetAxisLabelTextColor(ZGraphAxisSelection axis, char* color);
  void SetAxisLabelTextPath(ZGraphAxisSelection axis, float x, float y, float z);
  void GetAxisLabelTextPath(ZGraphAxisSelection axis, float* x, float* y, float* z);

  // Data sets. Colours, when given, are one RGB value per point.
  int AddDataSet(int count, const ZPoint* points, ZGraphPointFormat format, const ZPoint* colors);
  void ReplaceDataSet(int id, int count, const ZPoint* points, ZGraphPointFormat format, const ZPoint* colors);
  void RemoveDataSet(int id);
  int GetDataSetSize(int id);
  ZGraphPointFormat GetDataSetFormat(int id);
  // Writes at most the stored point count into points, which must hold that many.
  void GetDataSet(int id, ZPoint* points);

  void SetPointColor(int id, const char* color);
  void GetPointColor(int id, char* color);
  void SetPointSymbol(int id, const char* symbol);
  void GetPointSymbol(int id, char* symbol);
  void SetPointSize(int id, double size);
  float GetPointSize(int id);
  void SetPointVisibility(int id, bool visible);
  bool GetPointVisibility(int id);
  void SetLineVisibility(int id, bool visible);
  bool GetLineVisibility(int id);
  void SetLinePattern(int id, const char* pattern);
  void GetLinePattern(int id, char* pattern);
  void SetLineColor(int id, const char* color);
  void GetLineColor(int id, char* color);
  void SetLineWeight(int id, float weight);
  float GetLineWeight(int id);
  void SetBarVisibility(int id, bool visible);
  bool GetBarVisibility(int id);
  void SetBarColorMap(int id, const char* map);
  void GetBarColorMap(int id, char* map);
  void SetBarColorMapByValue(int id, int count, const ZPoint* values, const char* space);
  void GetBarColorMapByValue(int id, int* count, ZPoint* values, char* space);
  void SetBarWidth(int id, double width);
  double GetBarWidth(int id);
  void SetBarEdgeVisibility(int id, bool visible);
  bool GetBarEdgeVisibility(int id);
  void SetPolygonVisibility(int id, bool visible);
  bool GetPolygonVisibility(int id);
  void SetPolygonColor(int id, const char* color);
  void GetPolygonColor(int id, char* color);

 protected:
  void DrawFrame() override;
  virtual void DrawAxes();
  virtual void DrawGrid();
  // Draws whenever it is called, whatever the update rule says.
  virtual void DrawData(int id);

 private:
  ZGraphAxis* Axis(ZGraphAxisSelection axis);
  void PlottedBox(double& left, double& right, double& bottom, double& top) const;
  ZPoint TitlePoint() const;
  void DrawAxis(const ZGraphAxis& axis, bool horizontal);
  void DrawPolarGrid(double xg0, double xg1, double yg0, double yg1);
  ZGraphDataSetNode* DataSet(int id);
  // Writes at most room points; returns how many it wrote.
  int ReadDataSet(const ZGraphDataSetNode& node, ZPoint* points, int room);
  void InsertPoints(int count, const ZPoint* points, ZGraphPointFormat format, const ZPoint* colors);

  ZGraphPlotType m_PlotType;
  ZGraphGridType m_GridType;
  ZGraphAxis m_XAxis;
  ZGraphAxis m_YAxis;
  double m_AspectRatio;
  VArray<ZGraphDataSetNode*> m_DataSets;
};
