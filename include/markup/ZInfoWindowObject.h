#pragma once
// ZInfoWindowObject: a small text box over a view showing the newest lines an application adds
// (newest at the bottom); it hides itself a few seconds after the last line. The scene object
// "info_window" owns the stored lines and a timer client (every 0.2 s); the box segment, a child of
// the view's segment, stays in the view when the object goes.
#include <string>

#include "../core/ZObjectManager.h"
#include "../foundation/ZExport.h"

class ZBaseView;
class ZTClient;

class Z_API ZInfoWindowObject : public ZObject {
 public:
  enum { MaxLines = 25 };

  // The line count is kept within 1 to MaxLines; x and y place the first line in the box's -1..1
  // coordinates; timeout (seconds) is also the default for lines that give none.
  ZInfoWindowObject(ZBaseView* view, float x, float y, int lineCount, int timeout);
  // Unregisters the timer and the window-resize notification and frees the lines.
  ~ZInfoWindowObject() override;
  ZInfoWindowObject(const ZInfoWindowObject&) = delete;
  ZInfoWindowObject& operator=(const ZInfoWindowObject&) = delete;

  const char* GetName() override { return "info_window"; }

  // Adds a line as the newest; font (a text-font option) and colour (a colour name) may be null. A
  // line added with clear goes, with every older one, at the next timeout or the next added line.
  // A timeout of 0 or less takes the default.
  void AddLine(const char* text, const char* font = nullptr, const char* colour = nullptr, bool clear = false,
               int timeout = 0);
  // Forgets every line and redraws the now empty box.
  void Flush();
  // Redraws the box from the stored lines.
  void UpdateInfoBox();
  // Called every 0.2 s: hides the box once the timeout has passed.
  void DoTimer();

  long GetBoxKey() const { return m_BoxKey; }
  int GetLineCount() const { return m_LineCount; }
  // The stored text of slot i (0 the newest); null when empty or out of range.
  const char* GetLine(int i) const;

  static bool WindowResizeCallback(int signal, void* data, void* object);
  static bool InfowWindowTimerClbk(float request, float actual, void* object);

 protected:
  void FlushInternal();

 private:
  struct Slot {
    bool used = false;
    std::string text;
    bool hasFont = false;
    std::string font;
    bool hasColour = false;
    std::string colour;
  };

  ZBaseView* m_pView;
  long m_BoxKey;
  Slot m_Slots[MaxLines];
  int m_LineCount;
  float m_X, m_Y;
  ZTClient* m_pTimer;
  float m_TimeStamp;
  bool m_bClear;
  int m_Timeout;
  int m_DefaultTimeout;
  unsigned long m_SignalCookie;
};
