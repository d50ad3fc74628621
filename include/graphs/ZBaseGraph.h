#pragma once
// ZBaseGraph: the base of the two-dimensional charts. A host hands the graph a segment of its own
// and the graph draws the whole chart into that segment's subtree; the object keeps only keys,
// flags and small node records through which it finds its items again.
//
// Members: construction and update; point formats; title; frame attributes; labels; legend.
//
// Ids: index 0 of every node array is empty, so the first item gets id 1; a removed item leaves an
// empty entry and ids are never reused (after RemoveLegend, entries start again at 0). A valid id is
// one below the array's count whose entry is not empty.
//
// Outputs go to buffers the caller provides without a length: the caller makes them large enough.
// Problems are reported through ZDB::ReportError as warnings and change nothing.
#include "../foundation/VArray.h"
#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

// How the three floats of an input point are read.
enum ZGraphPointFormat : int {
  ZGraphPointCartesian = 1,     // x, y, z
  ZGraphPointPolarDegrees = 2,  // radius, angle in degrees, z
  ZGraphPointPolarRadians = 3   // radius, angle in radians, z
};

// The symbol of a legend entry: a line, or (any other value) a filled square.
enum ZGraphLegendEntryType : int { ZGraphLegendLine = 1, ZGraphLegendSquare = 2 };

// One label or legend entry: its own unnamed segment and the text inside it.
struct Z_API ZGraphLabelNode {
  long m_SegmentKey = 0;
  long m_TextKey = 0;
};

// The legend: its segment, its title and one node per entry (entry ids as the other node arrays have).
struct Z_API ZGraphLegend {
  ZGraphLegend();
  long m_LegendKey;  // -1 while there is no legend
  long m_TitleKey;   // -1 while the legend has no title
  VArray<ZGraphLabelNode*> m_Entries;
};

class Z_API ZBaseGraph {
 public:
  // Sets up the graph segment: visibility, markers, text font and alignment, "Labels"/"Title".
  explicit ZBaseGraph(long segmentKey);
  // Copies would share node records that both would free.
  ZBaseGraph(const ZBaseGraph&) = delete;
  ZBaseGraph& operator=(const ZBaseGraph&) = delete;
  // Without PreserveData (true) the labels, the legend and the host's graph segment are deleted;
  // with it only the node records go and the chart stays in the scene.
  virtual ~ZBaseGraph();

  virtual void SetPlotTitle(const char* title) = 0;
  virtual void SetPlotUnicodeTitle(unsigned short* title) = 0;
  virtual void GetPlotTitleColor(char* color);
  virtual void SetPlotTitleColor(const char* color);
  // Draws what the automatic updates left out (the base draws the legend).
  virtual void Update();

  long GetGraphKey() const { return m_GraphKey; }
  void PreserveData(bool preserve) { m_bPreserveData = preserve; }
  // Setting it draws nothing; with it off, changes collect until Update.
  void SetAutomaticUpdates(bool on) { m_bAutomaticUpdates = on; }
  bool GetAutomaticUpdates() const { return m_bAutomaticUpdates; }
  ZPoint GetPlotOrigin() const { return m_PlotOrigin; }
  virtual void SetPlotOrigin(ZPoint origin) { m_PlotOrigin = origin; }

  // Converts count points; input and output may be the same array. Formats other than 1, 2 and 3,
  // or equal formats, copy the points.
  static void ConvertPoints(unsigned int count, const ZPoint* in, ZGraphPointFormat inFormat, ZPoint* out,
                            ZGraphPointFormat outFormat);

  // Title: the text in "Labels"/"Title".
  void GetPlotTitle(char* title);
  void GetPlotUnicodeTitle(unsigned short* title);
  void SetPlotTitleTextFont(const char* font);
  void GetPlotTitleTextFont(char* font);
  void SetPlotTitleLocation(ZPoint location);
  ZPoint GetPlotTitleLocation();

  // Frame attributes on "Frame"; each setter then redraws the frame under the update rule.
  void SetFrameVisibility(bool visible);
  bool GetFrameVisibility() const { return m_bFrameVisible; }
  void SetFramePattern(const char* pattern);
  void GetFramePattern(char* pattern);
  void SetFrameColor(const char* color);
  void GetFrameColor(char* color);
  void SetFrameWeight(float weight);
  float GetFrameWeight();

  // Free text labels.
  int AddLabel(const char* text, ZPoint location, ZGraphPointFormat format, float pathX, float pathY, float pathZ);
  int AddUnicodeLabel(const unsigned short* text, ZPoint location, ZGraphPointFormat format, float pathX,
                      float pathY, float pathZ);
  void RemoveLabel(int id);
  void GetLabelContents(int id, char* text);
  void GetLabelUnicodeContents(int id, unsigned short* text);
  void SetLabelContents(int id, const char* text);
  void SetLabelUnicodeContents(int id, const unsigned short* text);
  void SetLabelTextFont(int id, const char* font);
  void GetLabelTextFont(int id, char* font);
  void SetLabelTextColor(int id, const char* color);
  void GetLabelTextColor(int id, char* color);
  void SetLabelTextAlignment(int id, const char* alignment);
  void GetLabelTextAlignment(int id, char* alignment);
  void SetLabelLocation(int id, ZPoint location, ZGraphPointFormat format);
  ZPoint GetLabelLocation(int id);
  void SetLabelTextPath(int id, float x, float y, float z);
  void GetLabelTextPath(int id, float* x, float* y, float* z);

  // Legend.
  void AddLegend(ZPoint location, ZGraphPointFormat format);
  void RemoveLegend();
  void SetLegendLocation(ZPoint location, ZGraphPointFormat format);
  ZPoint GetLegendLocation();
  void SetLegendTitle(const char* title);
  void SetLegendUnicodeTitle(const unsigned short* title);
  void GetLegendTitle(char* title);
  void GetLegendUnicodeTitle(unsigned short* title);
  void RemoveLegendTitle();
  void SetLegendTitleTextFont(const char* font);
  void GetLegendTitleTextFont(char* font);
  void SetLegendTextFont(const char* font);
  void GetLegendTextFont(char* font);
  // -1 without a legend.
  int AddLegendEntry(const char* text, const char* color, ZGraphLegendEntryType type);
  int AddLegendUnicodeEntry(const unsigned short* text, const char* color, ZGraphLegendEntryType type);
  void RemoveLegendEntry(int id);
  void GetLegendEntry(int id, char* text, char* color, ZGraphLegendEntryType* type);
  void GetLegendUnicodeEntry(int id, unsigned short* text, char* color, ZGraphLegendEntryType* type);

 protected:
  virtual void DrawFrame() = 0;
  virtual void DrawLegend();

  // The update rule: drawing operations draw only with automatic updates on or inside Update.
  bool MayDraw() const { return m_bAutomaticUpdates || m_bDrawing; }
  bool ValidLabel(int id);
  bool ValidEntry(int id);
  // Opens (making when missing) a named segment of the graph segment; returns its key.
  long SubsegmentKey(const char* name);
  // The title text key, or -1.
  long TitleTextKey();
  // Replaces the title's texts by one at the point; a narrow title also sets the alignment "*v".
  void ReplaceTitle(const char* title, const unsigned short* utitle, ZPoint at);

  long m_GraphKey;
  ZPoint m_PlotOrigin;
  bool m_bFrameVisible;
  bool m_bPreserveData;
  bool m_bAutomaticUpdates;
  bool m_bDrawing;
  ZGraphLegend m_Legend;
  VArray<ZGraphLabelNode*> m_Labels;

 private:
  int InsertLabel(const char* text, const unsigned short* utext, ZPoint location, ZGraphPointFormat format,
                  float pathX, float pathY, float pathZ);
  void ReplaceLabelText(int id, const char* text, const unsigned short* utext);
  void SetLegendTitleText(const char* text, const unsigned short* utext);
  int InsertLegendEntry(const char* text, const unsigned short* utext, const char* color,
                        ZGraphLegendEntryType type);
  bool ReadLegendEntry(int id, char* color, ZGraphLegendEntryType* type);
};
