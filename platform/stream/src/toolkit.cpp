// The toolkit: handler table, the reading loop, the writing entry points, indices and last keys.
#include "zelvar_stream/records.h"
#include "gfx.h"
#include "walker.h"
#include "zelvar/shown_text.h"
#include "zelvar/zc.h"

#include <algorithm>
#include <cstdio>

namespace {

// Errors the graphics system reports while a record executes: the record was refused (in whole or
// in part), and the read fails rather than leave a model that lacks it without a word.
int refusals = 0;
// A depth rather than a flag, so that RefusalsIgnored objects may nest: counting resumes when the
// outermost one is destroyed.
int refusalsIgnored = 0;
// How many Execute calls are running, one inside another. The outermost alone defines and
// undefines the error handler, so one report is not counted twice.
int executing = 0;

// Counts reports of severity 2 and up. The toolkit's own category is left out because Error()
// reports through it too; a message of ours would otherwise look like a refusal by the graphics
// system.
void countRefusal(int category, int, int severity, int, const char* const*, int, const char* const*) {
  const int kStreamCategory = 15;  // the toolkit's own reports
  if (severity >= 2 && category != kStreamCategory && refusalsIgnored == 0) ++refusals;
}

}  // namespace

zsf::RefusalsIgnored::RefusalsIgnored() { ++refusalsIgnored; }
zsf::RefusalsIgnored::~RefusalsIgnored() { --refusalsIgnored; }

// The slots must be null before the defaults go in: SetOpcodeHandler, which the attribute handlers
// pass through, reads the old pointer and hands it to deleteHandler.
BStreamFileToolkit::BStreamFileToolkit() {
  std::fill(std::begin(m_handlers), std::end(m_handlers), nullptr);
  InstallDefaultHandlers();
}

// Each place is set to null before deleteHandler looks at its handler, since that function keeps
// whatever it still finds installed. A handler that is in the table and also the prewalk handler
// thus outlives the loop and goes with the prewalk place.
BStreamFileToolkit::~BStreamFileToolkit() {
  delete m_walker;
  for (auto& h : m_handlers) {
    BBaseOpcodeHandler* p = h;
    h = nullptr;
    deleteHandler(p);
  }
  BBaseOpcodeHandler* pre = m_prewalk;
  m_prewalk = nullptr;
  deleteHandler(pre);
  BBaseOpcodeHandler* post = m_postwalk;
  m_postwalk = nullptr;
  deleteHandler(post);
}

// A handler installed twice (two opcodes, or also as prewalk) is deleted once, when its last place goes.
void BStreamFileToolkit::deleteHandler(BBaseOpcodeHandler* h) {
  // The caller must already have emptied or overwritten the place it is giving up; otherwise the
  // handler is found there and kept.
  if (!h || h == m_prewalk || h == m_postwalk) return;
  for (BBaseOpcodeHandler* other : m_handlers)
    if (other == h) return;
  // Lets a handler be replaced during its own Execute: parse() compares m_current with its local
  // copy afterwards and skips Reset on the deleted object.
  if (m_current == h) m_current = nullptr;
  delete h;
}

void BStreamFileToolkit::restartWrite() {
  // The handler of a record cut off midway would carry on from where it stopped.
  if (m_walker) m_walker->Abandon(*this);
  delete m_walker;
  m_walker = nullptr;
  m_acc.clearOutput();
  m_prepared = false;
  m_writeRenumbered = -1;
  m_writeScope = 0;
}

// Drops both directions, the sticky error and the index tables, so the next bytes must begin with
// a header again. Installed handlers, progress callbacks and the read version stay.
void BStreamFileToolkit::Restart() {
  restartWrite();
  if (m_current) m_current->Reset();
  m_current = nullptr;
  m_acc.clearInput();
  m_sticky = TK_Normal;
  m_headerRead = false;
  m_segments.clear();
  m_attrTarget = m_lastItem = -1;
  m_readRoot = m_writeRoot = m_writeSubtree = -1;
  m_lastKeys.clear();
  m_indexKeys.clear();
  m_keyIndex.clear();
  m_bytesParsed = m_recordNumber = m_recordOffset = 0;
  m_recordsBegun = 0;
}

// The toolkit takes ownership. A null handler empties the slot, after which parse() fails on that
// opcode as unknown. Installing the handler that is already there changes nothing and deletes
// nothing.
TK_Status BStreamFileToolkit::SetOpcodeHandler(int opcode, BBaseOpcodeHandler* handler) {
  if (opcode < 0 || opcode > 255) {
    delete handler;  // owned from the call on, even when refused
    return Error("SetOpcodeHandler: opcode outside 0 to 255");
  }
  BBaseOpcodeHandler* old = m_handlers[opcode];
  m_handlers[opcode] = handler;
  if (old != handler) deleteHandler(old);
  return TK_Normal;
}

BBaseOpcodeHandler* BStreamFileToolkit::GetOpcodeHandler(int opcode) const {
  return opcode >= 0 && opcode <= 255 ? m_handlers[opcode] : nullptr;
}

void BStreamFileToolkit::SetPrewalkHandler(BBaseOpcodeHandler* handler) {
  BBaseOpcodeHandler* old = m_prewalk;
  m_prewalk = handler;
  if (old != handler) deleteHandler(old);
}

void BStreamFileToolkit::SetPostwalkHandler(BBaseOpcodeHandler* handler) {
  BBaseOpcodeHandler* old = m_postwalk;
  m_postwalk = handler;
  if (old != handler) deleteHandler(old);
}

// Bypasses deleteHandler, so the handler lives on after it leaves this place. Returns null when
// none is set.
BBaseOpcodeHandler* BStreamFileToolkit::TakePostwalkHandler() {
  BBaseOpcodeHandler* h = m_postwalk;
  m_postwalk = nullptr;
  return h;
}

// Records and reports the message, but does not stop the stream; that takes fail(), which makes
// the status sticky. The fixed return value lets callers write return Error(...).
TK_Status BStreamFileToolkit::Error(const char* message) {
  // Shown escaped: it quotes names from the stream, and callers put it in their own notes.
  m_lastError = message && *message ? zelvar::ShownText(message) : "stream toolkit error";
  // A broken stream is found by where it breaks.
  if (m_parsing) {
    char where[96];
    std::snprintf(where, sizeof where, " (record %lu, opcode 0x%02X, at byte %lu)", m_recordNumber,
                  m_currentOpcode, m_recordOffset);
    m_lastError += where;
  }
  zsf_report_error(m_lastError.c_str());
  return TK_Error;
}

void BStreamFileToolkit::SetReadProgressCallback(ReadProgressCallback callback, void* data) {
  m_progress = callback;
  m_progressData = data;
}

void BStreamFileToolkit::SetWriteProgressCallback(WriteProgressCallback callback, void* data) {
  m_writeProgress = callback;
  m_writeProgressData = data;
}

// Both counts are 0 without a walker. With 2.5 records written out of 4, done is 2500 and total
// 4000.
void BStreamFileToolkit::GetWriteProgress(unsigned long& done, unsigned long& total) const {
  done = total = 0;
  if (!m_walker) return;
  // In thousandths of a record, so that a large record moves the count while it is written.
  done = static_cast<unsigned long>(m_walker->Written(*this) * 1000.0);
  total = static_cast<unsigned long>(m_walker->Total()) * 1000UL;
}

// With headerAlreadyRead true, parse() accepts a first record other than a header, for a caller
// that has dealt with the header itself.
void BStreamFileToolkit::SetReadVersion(int version, bool headerAlreadyRead) {
  m_readVersion = version;
  m_headerRead = headerAlreadyRead;
}

long BStreamFileToolkit::GetLastKey(int i) const {
  return i >= 0 && i < GetLastKeyCount() ? m_lastKeys[static_cast<std::size_t>(i)] : -1;
}

// parse() empties this list before a record executes and gives the keys in it stream indices
// afterwards, so the order of the calls decides the indices.
void BStreamFileToolkit::RecordKey(long key) {
  m_lastKeys.push_back(key);
  m_lastItem = key;
}

// False means there was no open segment to close, and nothing has changed.
bool BStreamFileToolkit::PopSegment() {
  if (m_segments.empty()) return false;
  m_segments.pop_back();
  return true;
}

int BStreamFileToolkit::PlannedIndex(long key) const { return m_walker ? m_walker->PlannedIndex(key) : -1; }

// Another stream may follow, and it must bring its own header. The index tables are kept, so keys
// can still be looked up by index.
void BStreamFileToolkit::StreamEnded() {
  m_headerRead = false;
  m_readRoot = -1;
  m_segments.clear();
  m_attrTarget = m_lastItem = -1;
}

// Indices count up from 0 in order of first appearance, and a known key keeps its index: keys 70,
// 90, 70 give 0, 1, 0. The vector and the map are inverses of each other and must change together.
int BStreamFileToolkit::AssignIndex(long key) {
  auto it = m_keyIndex.find(key);
  if (it != m_keyIndex.end()) return it->second;
  int index = static_cast<int>(m_indexKeys.size());
  m_indexKeys.push_back(key);
  m_keyIndex.emplace(key, index);
  return index;
}

// A failed lookup here or in KeyToIndex sets the result to -1 and returns TK_Error without calling
// Error(), so nothing is reported and the last error text stays as it was.
TK_Status BStreamFileToolkit::IndexToKey(int index, long& key) const {
  if (index < 0 || static_cast<std::size_t>(index) >= m_indexKeys.size()) {
    key = -1;
    return TK_Error;
  }
  key = m_indexKeys[static_cast<std::size_t>(index)];
  return TK_Normal;
}

TK_Status BStreamFileToolkit::KeyToIndex(long key, int& index) const {
  auto it = m_keyIndex.find(key);
  if (it == m_keyIndex.end()) {
    index = -1;
    return TK_Error;
  }
  index = it->second;
  return TK_Normal;
}

// After this, parse() returns the same status at once, whatever bytes come, until Restart clears
// it.
TK_Status BStreamFileToolkit::fail(TK_Status s) {
  if (m_current) m_current->Reset();
  m_current = nullptr;
  m_sticky = s;
  m_segments.clear();
  return s;
}

TK_Status BStreamFileToolkit::ParseBuffer(const char* bytes, int length, int mode) {
  (void)mode;
  m_acc.setInPlace(false);
  return parse(bytes, length);
}

// The in-place setting outlasts the call; EndInPlace or the next ParseBuffer turns it off.
TK_Status BStreamFileToolkit::ParseBufferInPlace(const char* bytes, int length) {
  m_acc.setInPlace(true);
  return parse(bytes, length);
}

void BStreamFileToolkit::EndInPlace() { m_acc.setInPlace(false); }

// Input may be cut anywhere, even inside a record. m_current remembers the handler of the
// unfinished record between calls; when it is null, the next byte is an opcode.
TK_Status BStreamFileToolkit::parse(const char* bytes, int length) {
  if (m_sticky != TK_Normal) return m_sticky;
  // This error does not go through fail(), so a later call with a proper buffer can carry on.
  if (length < 0 || (length > 0 && !bytes)) return Error("ParseBuffer: bad buffer");
  m_acc.beginInput(bytes, static_cast<std::size_t>(length));
  m_bytesParsed += static_cast<unsigned long>(length);
  struct Keep {  // what this call leaves unread waits for the next one
    Internal_Data_Accumulator& acc;
    bool& parsing;
    ~Keep() {
      acc.endInput();
      parsing = false;
    }
  } keep{m_acc, m_parsing};
  m_parsing = true;

  for (;;) {
    if (!m_current) {
      unsigned char op = 0;
      // Taken before the opcode is read, as reading it lowers available(). With 150 bytes received
      // so far and 12 of them unread, the record starts at byte 138.
      const unsigned long offset = m_bytesParsed - static_cast<unsigned long>(m_acc.available());
      // The input ended exactly between two records. The record number and offset are left alone,
      // and the next call starts here again.
      if (m_acc.read(&op, 1) != TK_Normal) return TK_Normal;
      m_recordOffset = offset;
      m_recordNumber = static_cast<unsigned long>(m_recordsBegun++);
      m_currentOpcode = op;
      if (!m_headerRead && op != TKE_Header)
        return fail(Error("stream does not begin with a header"));
      BBaseOpcodeHandler* h = m_handlers[op];
      if (!h) {
        char msg[64];
        std::snprintf(msg, sizeof msg, "unknown opcode 0x%02X", op);
        return fail(Error(msg));
      }
      m_current = h;
      m_currentOpcode = op;
    }
    TK_Status s = m_current->Read(*this);
    // The handler stays current without a Reset, so the next call enters its Read again with the
    // progress it has made.
    if (s == TK_Pending) return TK_Normal;
    // A Read that reports completion ends the call without Execute. Bytes after the record are
    // left unread.
    if (s == TK_Complete) {
      m_current->Reset();
      m_current = nullptr;
      return TK_Complete;
    }
    if (s != TK_Normal) return fail(s == TK_Version ? TK_Version : TK_Error);
    m_lastKeys.clear();
    // Execute may replace this handler or restart the toolkit, and either can clear m_current.
    BBaseOpcodeHandler* h = m_current;
    if (executing++ == 0) ZC_Define_Error_Handler(&countRefusal);
    // The counter is compared, not zeroed, so a refusal inside a nested Execute also counts
    // against the outer record.
    const int refusedBefore = refusals;
    TK_Status e = h->Execute(*this);
    if (--executing == 0) ZC_UnDefine_Error_Handler(&countRefusal);
    if (e == TK_Normal && refusals != refusedBefore)
      e = Error("the graphics system refused a record of the stream");
    // Runs even when the record failed, so whatever it did make has its index before fail() ends
    // the read.
    for (long k : m_lastKeys) AssignIndex(k);
    if (m_current == h) h->Reset();
    m_current = nullptr;
    if (e == TK_Complete) return TK_Complete;
    if (e != TK_Normal) return fail(e == TK_Version ? TK_Version : TK_Error);
  }
}

// The first call plans the whole stream, and later calls continue that plan into fresh buffers
// until the walker is done. The start argument matters only on a call that plans.
TK_Status BStreamFileToolkit::GenerateBuffer(char* buffer, int size, int& filled, const char* start) {
  filled = 0;
  if (!buffer || size <= 0) return Error("GenerateBuffer: no buffer");
  if (m_walker && m_walker->Done()) {  // the last stream is out: this call starts the next one
    delete m_walker;
    m_walker = nullptr;
  }
  if (!m_walker) {
    // Reading and writing share these tables, so a new plan discards the indices of an earlier
    // read.
    m_indexKeys.clear();
    m_keyIndex.clear();
    m_walker = new ZTK_Walker;
    TK_Status s = m_walker->Plan(*this, start);
    if (s != TK_Normal) {
      delete m_walker;
      m_walker = nullptr;
      return s;
    }
  }
  m_acc.setOutput(buffer, size);
  TK_Status s = m_walker->Run(*this);
  filled = m_acc.m_outUsed;
  m_acc.clearOutput();
  // Pending with no bytes out means that another call with the same size would get no further. The
  // walker is kept, so the plan is not lost.
  if (s == TK_Pending && filled == 0) return Error("GenerateBuffer: a record does not fit in the buffer");
  return s;
}

// Sets an output buffer without planning a walk; CurrentBufferLength then tells how much of it is
// used.
TK_Status BStreamFileToolkit::PrepareBuffer(char* buffer, int size) {
  if (!buffer || size <= 0) return Error("PrepareBuffer: no buffer");
  m_acc.setOutput(buffer, size);
  m_prepared = true;
  return TK_Normal;
}

int BStreamFileToolkit::CurrentBufferLength() const { return m_acc.m_outUsed; }

ZStreamFileToolkit::ZStreamFileToolkit() = default;
ZStreamFileToolkit::~ZStreamFileToolkit() = default;
void ZStreamFileToolkit::Restart() { BStreamFileToolkit::Restart(); }

// A class that serves several opcodes gets one object for each, so their reading states do not
// mix. The local set overwrites a slot without deleting, which relies on the constructor having
// just cleared the table.
void BStreamFileToolkit::InstallDefaultHandlers() {
  auto set = [this](int op, BBaseOpcodeHandler* h) { m_handlers[op] = h; };
  set(TKE_Termination, new TK_Terminator);
  set(TKE_Header, new TK_Header);
  set(TKE_Material, new TK_Material);
  set(TKE_PolyPolypoint, new ZTK_PolyPolypoint);
  set(TKE_XML, new TK_XML);
  set(TKE_Open_Segment, new ZTK_Open_Segment);
  set(TKE_Close_Segment, new TK_Close_Segment);
  set(TKE_Local_Light, new ZTK_Point(TKE_Local_Light));
  set(TKE_Cutting_Plane, new ZTK_Cutting_Plane);
  set(TKE_Comment, new TK_Comment);
  set(TKE_Include_Segment, new ZTK_Referenced_Segment(TKE_Include_Segment));
  set(TKE_Segment_Camera, new TK_Camera(TKE_Segment_Camera));
  set(TKE_Circle, new ZTK_Circle(TKE_Circle));
  set(TKE_Ellipse, new ZTK_Ellipse(TKE_Ellipse));
  set(TKE_Polygon, new ZTK_Polypoint(TKE_Polygon));
  set(TKE_Polyline, new ZTK_Polypoint(TKE_Polyline));
  set(TKE_Mesh, new ZTK_Mesh);
  set(TKE_NURBS_Curve, new ZTK_NURBS_Curve);
  set(TKE_Shell, new ZTK_Shell);
  set(TKE_Text, new ZTK_Text(TKE_Text));
  set(TKE_Marker, new ZTK_Point(TKE_Marker));
  set(TKE_Circular_Chord, new ZTK_Circle(TKE_Circular_Chord));
  set(TKE_Spot_Light, new ZTK_Spot_Light);
  set(TKE_Area_Light, new ZTK_Area_Light);
  set(TKE_Circular_Arc, new ZTK_Circle(TKE_Circular_Arc));
  set(TKE_Distant_Light, new ZTK_Point(TKE_Distant_Light));
  set(TKE_Elliptical_Arc, new ZTK_Ellipse(TKE_Elliptical_Arc));
  set(TKE_Grid, new ZTK_Grid);
  set(TKE_Image, new ZTK_Image);
  set(TKE_Line, new ZTK_Line);
  set(TKE_Circular_Wedge, new ZTK_Circle(TKE_Circular_Wedge));
  set(TKE_Text_With_Encoding, new ZTK_Text(TKE_Text_With_Encoding));
  set(TKE_Style_Segment, new ZTK_Referenced_Segment(TKE_Style_Segment));
  set(TKE_Camera, new TK_Camera(TKE_Camera));
  set(TKE_Skip_Record, new TK_Skip_Record);
  set(TKE_Cylinder, new ZTK_PolyCylinder(TKE_Cylinder));
  set(TKE_PolyCylinder, new ZTK_PolyCylinder(TKE_PolyCylinder));
  set(TKE_Sphere, new ZTK_Sphere);
  set(TKE_NURBS_Surface, new ZTK_NURBS_Surface);
  zsf_install_attribute_handlers(*this);  // through SetOpcodeHandler
}
