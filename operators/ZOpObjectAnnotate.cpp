/*
 * Attaches a text label with a leader line to a picked object. The first click sets the anchor,
 * moving draws a rubber line, the second click fixes the text position, and typing then builds
 * m_pText until Enter, another click or the destructor calls finalize_text. That hands over to
 * annotate, which inserts the label and can send it to other sessions as a message;
 * AnnotateObjectFromMessage inserts a label from such a message. m_bOpStarted is set while the
 * text position follows the pointer, and m_bAwaitingText from the pick until the text is finished.
 */
#include "operators/ZOpObjectAnnotate.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "core/ZSharedKey.h"
#include "foundation/detail/ZCNumber.h"
#include "foundation/detail/ZLocaleSwitch.h"
#include "foundation/detail/ZOpenSegment.h"
#include "operators/detail/ZEntityPick.h"
#include "rendering/ZImManager.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

// Shared by all instances: the path of the latest pick, owned here as an array and used up by
// AnnotateObject.
long* ZOpObjectAnnotate::m_pSelectionPath = nullptr;
int ZOpObjectAnnotate::m_iPathKeysCount = 0;

namespace {

using zv_detail::ZOpenKey;

constexpr unsigned kMessageBuffer = 4096;

// Pointer and count are reset together, so that a count never refers to a freed array.
void freeClassPath() {
  delete[] ZOpObjectAnnotate::m_pSelectionPath;
  ZOpObjectAnnotate::m_pSelectionPath = nullptr;
  ZOpObjectAnnotate::m_iPathKeysCount = 0;
}

// The label's look and its leader, in the open "text" segment.
void insertLabel(const char* text, const ZPoint& target, const ZPoint& position) {
  ZC_Set_Visibility("edges = on, lines = on");
  ZC_Set_Rendering_Options("attribute lock = visibility");
  ZC_Insert_Text(position.x, position.y, position.z, text);
  ZC_Insert_Line(target.x, target.y, target.z, position.x, position.y, position.z);
  ZImManager::GetCurrentZImManager()->SetCallback("draw 3d polyline", "ZImUtility_draw_annotation_lines");
}

bool isSegment(long key) {
  char word[64] = "";
  ZC_Show_Key_Status(key, word);
  if (std::strcmp(word, "invalid") == 0) return false;
  ZC_Show_Key_Type(key, word);
  return std::strcmp(word, "segment") == 0;
}

}  // namespace

ZOpObjectAnnotate::ZOpObjectAnnotate(ZBaseView* view, int repeat, int capture)
    : ZBaseOperator(view, repeat, capture), m_pText(nullptr), m_bAwaitingText(false) {
  m_SegmentPath[0] = 0;
  if (!view) return;
  ZOpenKey construction(view->GetConstructionKey());
  ZC_Set_Text_Font("name=stroked");
}

ZOpObjectAnnotate::ZOpObjectAnnotate(const ZOpObjectAnnotate& other)
    : ZBaseOperator(other), m_pText(nullptr), m_Anchor(other.m_Anchor), m_bAwaitingText(other.m_bAwaitingText),
      m_Path(other.m_Path) {
  std::memcpy(m_SegmentPath, other.m_SegmentPath, sizeof m_SegmentPath);
  // The text is owned, so each operator needs its own copy; sharing it would free it twice.
  if (other.m_pText) {
    m_pText = new char[std::strlen(other.m_pText) + 1];
    std::strcpy(m_pText, other.m_pText);
  }
}

ZOpObjectAnnotate& ZOpObjectAnnotate::operator=(const ZOpObjectAnnotate& other) {
  if (this == &other) return *this;
  ZBaseOperator::operator=(other);
  // The copy is made before the old text is freed, so a failed allocation leaves m_pText valid.
  char* text = nullptr;
  if (other.m_pText) {
    text = new char[std::strlen(other.m_pText) + 1];
    std::strcpy(text, other.m_pText);
  }
  delete[] m_pText;
  m_pText = text;
  m_Anchor = other.m_Anchor;
  std::memcpy(m_SegmentPath, other.m_SegmentPath, sizeof m_SegmentPath);
  m_bAwaitingText = other.m_bAwaitingText;
  m_Path = other.m_Path;
  return *this;
}

ZOpObjectAnnotate::~ZOpObjectAnnotate() {
  // Text typed but not yet confirmed is placed instead of being lost.
  if (m_pText) finalize_text();
  // Still needed, because finalize_text returns early without a view and then leaves the text
  // allocated.
  delete[] m_pText;
  if (!m_pView) return;
  {
    ZOpenKey construction(m_pView->GetConstructionKey());
    ZC_Flush_Contents(".", "geometry");
    ZC_UnSet_Text_Font();
  }
  m_pView->Update();
}

ZBaseOperator* ZOpObjectAnnotate::Clone() { return new ZOpObjectAnnotate(m_pView, 0, 1); }

int ZOpObjectAnnotate::OnLButtonDown(ZEventInfo& e) {
  if (!m_pView) return 1;
  // Finishing the pending text also clears both state flags, so the same click goes on to pick the
  // next object.
  if (m_pText) finalize_text();
  if (m_bOpStarted) {
    // The text position is now fixed.
    m_bOpStarted = false;
    m_pView->Update();
    return 0;
  }
  const long hit = zoperators::PickEntity(m_pView, e.GetMouseWindowPos(), "./scene/overwrite");
  if (hit != -1) {
    float wx, wy, wz;
    ZC_Show_Selection_Position(&wx, &wy, &wz, &m_Anchor.x, &m_Anchor.y, &m_Anchor.z);
    int count = 0;
    ZC_Show_Selection_Keys_Count(&count);
    // The extra element keeps data() usable even when the count is 0.
    std::vector<ZC_KEY> keys(size_t(count > 0 ? count : 0) + 1);
    ZC_Show_Selection_Keys(&count, keys.data());
    // The operator keeps its own path for finalize_text; the class-wide copy below serves
    // AnnotateObject.
    m_Path.assign(keys.begin(), keys.begin() + (count > 0 ? count : 0));
    freeClassPath();
    m_iPathKeysCount = int(m_Path.size());
    m_pSelectionPath = new long[m_Path.size() + 1];
    std::copy(m_Path.begin(), m_Path.end(), m_pSelectionPath);
    // The geometry's own segment: for geometry shown through a reference the path's second key is
    // the reference.
    ZC_KEY segment = -1;
    if (isSegment(hit))
      segment = hit;
    else
      ZC_Show_Owner_By_Key(hit, &segment);
    m_SegmentPath[0] = 0;
    if (segment != -1) {
      ZOpenKey open(segment);
      ZC_Show_Pathname_Expansion(".", m_SegmentPath);
    }
    // Without a segment path there is nothing to attach to, and the operator stays idle.
    m_bOpStarted = m_SegmentPath[0] != 0;
    m_bAwaitingText = m_bOpStarted;
  }
  m_pView->Update();
  return 0;
}

int ZOpObjectAnnotate::OnNoButtonDownAndMove(ZEventInfo& e) {
  if (!m_bOpStarted || !m_pView) return ZBaseOperator::OnNoButtonDownAndMove(e);
  m_ptNew = e.GetMouseWorldPos();
  {
    ZOpenKey construction(m_pView->GetConstructionKey());
    // Removes the previous rubber line, so that one is shown at a time.
    ZC_Flush_Contents(".", "geometry");
    ZC_Insert_Line(m_Anchor.x, m_Anchor.y, m_Anchor.z, m_ptNew.x, m_ptNew.y, m_ptNew.z);
  }
  m_pView->Update();
  return 0;
}

int ZOpObjectAnnotate::OnKeyDown(ZEventInfo& e) {
  // Keys count as text only once the position is fixed; before that they go to the base class.
  if (m_bOpStarted || !m_bAwaitingText || !m_pView) return ZBaseOperator::OnKeyDown(e);
  const unsigned c = e.GetChar();
  if (c == 8) {
    if (m_pText) {
      const size_t n = std::strlen(m_pText);
      // Deleting the last character leaves an empty string, not null, and finalize_text then
      // places no label.
      if (n > 0) m_pText[n - 1] = 0;
      redraw();
    }
  } else if (c == 13) {
    finalize_text();
  } else if (c >= 32 && c <= 126) {
    const size_t n = m_pText ? std::strlen(m_pText) : 0;
    // Room for the old text, one character and the terminator: adding to "ab" takes 4 bytes.
    char* longer = new char[n + 2];
    if (n) std::memcpy(longer, m_pText, n);
    longer[n] = char(c);
    longer[n + 1] = 0;
    delete[] m_pText;
    m_pText = longer;
    redraw();
  }
  return 0;
}

void ZOpObjectAnnotate::redraw() {
  {
    ZOpenKey construction(m_pView->GetConstructionKey());
    ZC_Flush_Contents(".", "geometry");
    ZC_Insert_Line(m_Anchor.x, m_Anchor.y, m_Anchor.z, m_ptNew.x, m_ptNew.y, m_ptNew.z);
    ZC_Flush_Contents(".", "text");
    // Before the first character there is no text, and only the leader is drawn.
    if (m_pText) ZC_Insert_Text(m_ptNew.x, m_ptNew.y, m_ptNew.z, m_pText);
  }
  m_pView->Update();
}

void ZOpObjectAnnotate::finalize_text() {
  if (!m_pView) return;
  {
    ZOpenKey construction(m_pView->GetConstructionKey());
    ZC_Flush_Contents(".", "geometry");
  }
  // Empty text or a missing path places no label, but the clean-up below still runs.
  if (m_pText && m_pText[0] && m_SegmentPath[0])
    annotate(m_pView, m_SegmentPath, m_pText, m_Anchor, m_ptNew, true, m_Path.data(), int(m_Path.size()));
  delete[] m_pText;
  m_pText = nullptr;
  m_Path.clear();
  m_bAwaitingText = false;
  m_bOpStarted = false;
  m_pView->Update();
}

void ZOpObjectAnnotate::AnnotateObject(ZBaseView* view, const char* segment, char* text, ZPoint target,
                                       ZPoint position, bool emit) {
  annotate(view, segment, text, target, position, emit, m_pSelectionPath, m_iPathKeysCount);
  // The path serves one call; a second call without a new pick passes a null path with a count of
  // 0.
  freeClassPath();
}

void ZOpObjectAnnotate::annotate(ZBaseView* view, const char* segment, const char* text, ZPoint target,
                                 ZPoint position, bool emit, const long* path, int count) {
  if (!view || !segment || !segment[0] || !text) return;
  // Kept for the shared identifier, which is looked up after the segments are closed.
  const long key = ZC_Open_Segment(segment);
  ZC_Open_Segment("text");
  // The text lies at the anchor's depth as seen from the camera.
  ZPoint vt, vp;
  ZC_Compute_Coordinates_By_Path(count, path, "world", &target.x, "viewpoint", &vt.x);
  ZC_Compute_Coordinates_By_Path(count, path, "world", &position.x, "viewpoint", &vp.x);
  // With the target at depth 5 and the text at depth 2, the text is moved to 5, so the leader runs
  // parallel to the view plane.
  vp.z = vt.z;
  // Both points end up in the object's coordinates along the picked path, as the label is stored
  // inside the object. The message below carries these values too.
  ZC_Compute_Coordinates_By_Path(count, path, "viewpoint", &vt.x, "object", &target.x);
  ZC_Compute_Coordinates_By_Path(count, path, "viewpoint", &vp.x, "object", &position.x);
  insertLabel(text, target, position);
  ZSharedKey* shared = view->GetSharedKey();
  if (shared) shared->AssociateKeysInSegment(nullptr);
  ZC_Close_Segment();
  ZC_Close_Segment();
  // The label is already in place here; only the message depends on these conditions.
  if (!emit || !view->EmittingMessages() || !shared) return;
  const long ident = shared->GetIdentFromKey(key);
  if (ident == 0) return;  // the peers could not name the segment
  const int length = int(std::strlen(text));
  // Encoding turns a character into three at most, such as %20 for a space, and one more byte is
  // for the terminator. The encoded text must be free of spaces to travel as one field.
  std::string encoded(size_t(length) * 3 + 1, '\0');
  ZUtility::URIencode(text, length, &encoded[0], int(encoded.size()));
  std::string message(encoded.size() + 256, '\0');
  {
    // Numbers need a dot as decimal point whatever the user's locale, as the receiver splits
    // fields at white space and reads them in C notation.
    zv_detail::ZLocaleSwitch c_numbers;
    std::snprintf(&message[0], message.size(), "Z_ANNOTATE_OBJECT %ld %s %f %f %f %f %f %f", ident, encoded.c_str(),
                  double(target.x), double(target.y), double(target.z), double(position.x), double(position.y),
                  double(position.z));
  }
  view->GetEmitMessageFunction()(message.c_str(), 0, view->GetEmitMessageFunctionUserData());
}

void ZOpObjectAnnotate::AnnotateObjectFromMessage(ZBaseView* view, const char* message, unsigned int length) {
  if (!view) return;
  char copy[kMessageBuffer];
  // A null message gets the full buffer size and so fails the same test as one that is too long. A
  // length of 0 means that the message ends at its terminator.
  const unsigned n = !message ? kMessageBuffer
                              : length == 0 ? unsigned(strnlen(message, kMessageBuffer)) : length;
  bool ok = n < kMessageBuffer;
  long key = 0;
  char text[kMessageBuffer] = "";
  ZPoint target, position;
  if (ok) {
    std::memcpy(copy, message, n);
    copy[n] = 0;
    const char* p = copy;
    const char* end = copy + std::strlen(copy);
    auto skip = [&] {
      while (p < end && std::isspace(static_cast<unsigned char>(*p))) ++p;
    };
    int ident = 0;
    skip();
    // Scanning begins with the identifier; the command word is not expected here.
    p = zv_detail::c_scan_int(p, end, &ident);
    ok = p != nullptr;
    char encoded[kMessageBuffer] = "";
    if (ok) {
      skip();
      size_t t = 0;
      while (p < end && !std::isspace(static_cast<unsigned char>(*p)) && t + 1 < sizeof encoded) encoded[t++] = *p++;
      encoded[t] = 0;
      // A message without a text field is refused.
      ok = t > 0;
    }
    float v[6] = {};
    for (int i = 0; ok && i < 6; ++i) {
      skip();
      p = zv_detail::c_scan_float(p, end, &v[i]);
      // A failed scan leaves p null, and ok then ends the loop before p is used again. Infinite
      // and NaN coordinates are refused too.
      ok = p && std::isfinite(v[i]);
    }
    if (ok) {
      int count = 0;
      ZUtility::URIdecode(encoded, text, int(sizeof text) - 1, &count);
      // The decode call was given one byte less than the buffer holds, which leaves room for this
      // terminator.
      text[count > 0 ? count : 0] = 0;
      target = ZPoint(v[0], v[1], v[2]);
      position = ZPoint(v[3], v[4], v[5]);
      // Without shared keys the key is 0, and no label is drawn.
      key = view->GetSharedKey() ? view->GetSharedKey()->GetKeyFromIdent(ident) : 0;
    }
  }
  if (ok && key != 0 && isSegment(key)) {
    ZOpenKey open(key);
    ZC_Open_Segment("text");
    // The points arrive in object coordinates, so they go in unchanged. Calling annotate instead
    // would convert them a second time.
    insertLabel(text, target, position);
    ZC_Close_Segment();
  }
  view->Update();
}
