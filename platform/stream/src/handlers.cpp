// The handler base (staged framing, opcode, tags) and the stream records that need no graphics.
#include "bytes.h"
#include "walker.h"
#include "zelvar_stream/records.h"

#include <algorithm>
#include <cstring>

// Moves single records between memory and the toolkit's accumulator in steps that can stop at a
// full or empty buffer and go on at the next call. A framed Write builds the whole record in
// m_frame at stage 0 and lets WriteFrame send it; ReadFrame collects length and payload, which the
// calling Read decodes with zsf::In. TK_Skip_Record reads its fields straight from the accumulator
// instead. Stage, progress and frame carry the position between calls, so a handler needs a Reset
// before its next record. Execute then acts on what was read, as when the header sets the
// toolkit's read version.
BBaseOpcodeHandler::BBaseOpcodeHandler(int opcode) : m_opcode(static_cast<unsigned char>(opcode)) {}
// Copies the opcode alone: a half-done frame with its stage and progress stays with the source.
BBaseOpcodeHandler::BBaseOpcodeHandler(const BBaseOpcodeHandler& other) : m_opcode(other.m_opcode) {}
BBaseOpcodeHandler& BBaseOpcodeHandler::operator=(const BBaseOpcodeHandler& other) {
  if (this != &other) {
    m_opcode = other.m_opcode;
    // The qualified call clears just the shared frame state, even on a derived object, whose own
    // fields are left to its own assignment.
    BBaseOpcodeHandler::Reset();
  }
  return *this;
}
BBaseOpcodeHandler::~BBaseOpcodeHandler() = default;

TK_Status BBaseOpcodeHandler::Read(BStreamFileToolkit& tk) {
  return tk.Error("no reader for this opcode");
}
TK_Status BBaseOpcodeHandler::Write(BStreamFileToolkit& tk) {
  return tk.Error("no writer for this opcode");
}
TK_Status BBaseOpcodeHandler::Execute(BStreamFileToolkit&) { return TK_Normal; }
// The literal 0 is an int, so this picks the overload below; a nullptr here would call this same
// function again without end. A class that overrides the int form thus serves both.
TK_Status BBaseOpcodeHandler::Interpret(BStreamFileToolkit& tk, long key, const char*) {
  return Interpret(tk, key, 0);
}
TK_Status BBaseOpcodeHandler::Interpret(BStreamFileToolkit&, long, int) { return TK_Normal; }
// Stage 0 is what makes Write build a new frame and ReadFrame expect a new length. clear() keeps
// the frame's capacity, so the next record can reuse it.
void BBaseOpcodeHandler::Reset() {
  m_stage = 0;
  m_progress = 0;
  m_frame.clear();
  m_frameLength = 0;
}
bool BBaseOpcodeHandler::Match_Instance(const BStreamFileToolkit&, const BBaseOpcodeHandler*) {
  return false;
}
// Clears the caller's pointer before failing, so that no old value is taken for a clone.
TK_Status BBaseOpcodeHandler::Clone(BStreamFileToolkit& tk, BBaseOpcodeHandler** handler) const {
  if (handler) *handler = nullptr;
  return tk.Error("this handler cannot be cloned");
}
bool BBaseOpcodeHandler::NeedsContext(BStreamFileToolkit&) const { return false; }

// Sends the bare opcode byte with no length after it; the int argument plays no part.
TK_Status BBaseOpcodeHandler::PutOpcode(BStreamFileToolkit& tk, int) {
  unsigned char op = m_opcode;
  return tk.Accumulator().write(&op, 1);
}

TK_Status BBaseOpcodeHandler::Tag(BStreamFileToolkit& tk, long key) {
  tk.AssignIndex(key);
  return TK_Normal;
}

// Sends a frame that Write has built and marked with stage 1. At any other stage it does nothing
// and reports success, so a repeated call after the end sends nothing twice.
TK_Status BBaseOpcodeHandler::WriteFrame(BStreamFileToolkit& tk) {
  if (m_stage != 1) return TK_Normal;
  Internal_Data_Accumulator& acc = tk.Accumulator();
  if (acc.room() < 0) return tk.Error("no output buffer for the record");
  int size = static_cast<int>(m_frame.size());
  // The accumulator may take fewer bytes than offered. m_progress remembers how many are gone, and
  // the next call goes on from there without building the frame again.
  m_progress += acc.write_some(m_frame.data() + m_progress, size - m_progress);
  if (m_progress < size) return TK_Pending;
  m_stage = 2;
  return TK_Normal;
}

// Delivers the payload without opcode and length. It may point into the input buffer rather than
// m_frame, so a caller has to decode it before the accumulator moves on. Pending means call again
// with the same handler, whose stage tells whether the length is already known.
TK_Status BBaseOpcodeHandler::ReadFrame(BStreamFileToolkit& tk, const char*& payload, std::size_t& size) {
  Internal_Data_Accumulator& acc = tk.Accumulator();
  if (m_stage == 0) {
    std::uint32_t n = 0;
    if (acc.read(&n, 4) != TK_Normal) return TK_Pending;
    // Checked before the length is used for any allocation or peek.
    if (n > zsf::kMaxRecordBytes) return tk.Error("record length beyond the limit");
    m_frameLength = n;
    m_frame.clear();
    m_stage = 1;
  }
  if (m_frame.empty()) {
    if (const char* p = acc.peek(m_frameLength)) {  // whole in the input: read in place
      // The record is consumed here, but its bytes are still read through p afterwards.
      acc.skip(m_frameLength);
      payload = p;
      size = m_frameLength;
      m_stage = 2;
      return TK_Normal;
    }
    // Nothing has been consumed beyond the length, so the next call can try the in-place read
    // again.
    if (acc.WaitsInPlace()) return TK_Pending;
  }
  // Grows with the bytes that arrived, so a false length allocates little beyond the input; but in
  // large steps, so that a large record is not copied again at each doubling.
  const std::size_t want = m_frameLength - m_frame.size();
  const std::size_t arriving = std::min(want, acc.available());
  // With a length of 1000000 and 10000 bytes arriving, the first reserve is 80000; once the total
  // would pass that, say at 80001, the next is 640008. Small starts get 65536, and no reserve asks
  // for more than the record length.
  if (m_frame.size() + arriving > m_frame.capacity())
    m_frame.reserve(std::min<std::size_t>(m_frameLength, std::max<std::size_t>(8 * (m_frame.size() + arriving), 1u << 16)));
  acc.append_to(m_frame, want);
  if (m_frame.size() < m_frameLength) return TK_Pending;
  payload = m_frame.data();
  size = m_frameLength;
  m_stage = 2;
  return TK_Normal;
}

void TK_Keyed_Record::Reset() {
  BBaseOpcodeHandler::Reset();
  m_key = -1;
  m_renumbered_key = -1;
  m_renumber_scope = 0;
}

// ---- header and terminator ----

TK_Status TK_Header::Write(BStreamFileToolkit& tk) {
  // The payload is 3 + 4 + 4 = 11 bytes: magic, version, flags. A target version of zero or less
  // stands for the current format version.
  if (m_stage == 0) {
    zsf::Out o(m_frame, m_opcode);
    o.raw("ZSF", 3);
    int v = tk.GetTargetVersion() > 0 ? tk.GetTargetVersion() : TK_File_Format_Version;
    o.u32(static_cast<std::uint32_t>(v));
    o.u32(m_flags);
    o.finish();
    m_stage = 1;
  }
  return WriteFrame(tk);
}

TK_Status TK_Header::Read(BStreamFileToolkit& tk) {
  const char* p = nullptr;
  std::size_t n = 0;
  TK_Status s = ReadFrame(tk, p, n);
  if (s != TK_Normal) return s;
  zsf::In in(p, n);
  char magic[3] = {};
  in.raw(magic, 3);
  m_version = static_cast<int>(in.u32());
  m_flags = in.u32();
  // The fields are taken first and judged together: ok() covers a payload that was too short, the
  // comparison one of another format.
  if (!in.ok() || std::memcmp(magic, "ZSF", 3) != 0) return tk.Error("not a ZSF stream header");
  return TK_Normal;
}

// A refused version returns TK_Version instead of the plain error status, so the caller can tell
// it apart. The read version and root are set only for an accepted one.
TK_Status TK_Header::Execute(BStreamFileToolkit& tk) {
  if (m_version > TK_File_Format_Version || m_version < 0) {
    tk.Error("stream written by a newer version");
    return TK_Version;
  }
  tk.SetReadVersion(m_version, true);
  tk.SetReadRoot(zsf_root_key());
  return TK_Normal;
}

void TK_Header::Reset() {
  BBaseOpcodeHandler::Reset();
  m_version = 0;
  m_flags = 0;
}

// The terminator is its opcode byte and nothing else, which is why Read has no length to fetch.
TK_Status TK_Terminator::Write(BStreamFileToolkit& tk) { return PutOpcode(tk, 0); }
TK_Status TK_Terminator::Read(BStreamFileToolkit&) { return TK_Normal; }
TK_Status TK_Terminator::Execute(BStreamFileToolkit& tk) {
  tk.StreamEnded();
  return TK_Complete;
}
TK_Status TK_Terminator::Clone(BStreamFileToolkit&, BBaseOpcodeHandler** handler) const {
  *handler = new TK_Terminator(*this);
  return TK_Normal;
}

// ---- comment and XML ----

TK_Status TK_Comment::Write(BStreamFileToolkit& tk) {
  if (m_stage == 0) {
    zsf::Out o(m_frame, m_opcode);
    o.str(m_comment);
    o.finish();
    m_stage = 1;
  }
  return WriteFrame(tk);
}

TK_Status TK_Comment::Read(BStreamFileToolkit& tk) {
  const char* p = nullptr;
  std::size_t n = 0;
  TK_Status s = ReadFrame(tk, p, n);
  if (s != TK_Normal) return s;
  zsf::In in(p, n);
  if (!in.str(m_comment)) return tk.Error("bad comment record");
  return TK_Normal;
}

TK_Status TK_Comment::Clone(BStreamFileToolkit&, BBaseOpcodeHandler** handler) const {
  TK_Comment* c = new TK_Comment;
  c->m_comment = m_comment;
  *handler = c;
  return TK_Normal;
}

void TK_Comment::Reset() {
  BBaseOpcodeHandler::Reset();
  m_comment.clear();
}

// A negative size means that text ends at its zero byte and is measured here. Null text or a size
// of zero gives an empty string.
void TK_XML::SetXML(int size, const char* text) {
  if (size < 0 && text) size = static_cast<int>(std::strlen(text));
  m_xml.assign(text ? text : "", text && size > 0 ? static_cast<std::size_t>(size) : 0);
}

TK_Status TK_XML::Write(BStreamFileToolkit& tk) {
  if (m_stage == 0) {
    zsf::Out o(m_frame, m_opcode);
    o.u32(static_cast<std::uint32_t>(m_xml.size()));
    o.raw(m_xml.data(), m_xml.size());
    o.finish();
    m_stage = 1;
  }
  return WriteFrame(tk);
}

TK_Status TK_XML::Read(BStreamFileToolkit& tk) {
  const char* p = nullptr;
  std::size_t n = 0;
  TK_Status s = ReadFrame(tk, p, n);
  if (s != TK_Normal) return s;
  zsf::In in(p, n);
  // The text may fill a whole record, so the record limit is passed as the string's limit.
  if (!in.str(m_xml, zsf::kMaxRecordBytes)) return tk.Error("bad XML record");
  return TK_Normal;
}

TK_Status TK_XML::Clone(BStreamFileToolkit&, BBaseOpcodeHandler** handler) const {
  TK_XML* c = new TK_XML;
  c->m_xml = m_xml;
  *handler = c;
  return TK_Normal;
}

void TK_XML::Reset() {
  BBaseOpcodeHandler::Reset();
  m_xml.clear();
}

// ---- named camera ----

TK_Status TK_Camera::Write(BStreamFileToolkit& tk) {
  if (m_stage == 0) {
    zsf::Out o(m_frame, m_opcode);
    // The order here is the layout, and Read must follow it: 11 + 2 floats make 52 bytes, then one
    // projection byte, then the name.
    o.floats(m_settings, 11);
    o.floats(m_oblique, 2);
    o.u8(m_projection);
    o.str(m_name);
    o.finish();
    m_stage = 1;
  }
  return WriteFrame(tk);
}

TK_Status TK_Camera::Read(BStreamFileToolkit& tk) {
  const char* p = nullptr;
  std::size_t n = 0;
  TK_Status s = ReadFrame(tk, p, n);
  if (s != TK_Normal) return s;
  zsf::In in(p, n);
  in.floats(m_settings, 11);
  in.floats(m_oblique, 2);
  m_projection = static_cast<unsigned char>(in.u8());
  in.str(m_name);
  if (!in.ok()) return tk.Error("bad camera record");
  return TK_Normal;
}

TK_Status TK_Camera::Clone(BStreamFileToolkit&, BBaseOpcodeHandler** handler) const {
  TK_Camera* c = new TK_Camera(m_opcode);
  std::memcpy(c->m_settings, m_settings, sizeof m_settings);
  std::memcpy(c->m_oblique, m_oblique, sizeof m_oblique);
  c->m_projection = m_projection;
  c->m_name = m_name;
  *handler = c;
  return TK_Normal;
}

void TK_Camera::Reset() {
  BBaseOpcodeHandler::Reset();
  std::memset(m_settings, 0, sizeof m_settings);
  std::memset(m_oblique, 0, sizeof m_oblique);
  m_projection = 0;
  m_name.clear();
}

// ---- material blocks ----

TK_Material::~TK_Material() = default;

// Without copy the block only borrows data, which must then outlive the block's use. With copy the
// bytes go to own, and the null data pointer tells readers to look there.
TK_Status TK_Material::PushUserData(const char* data, int size, bool copy) {
  if (size < 0 || (size > 0 && !data)) return TK_Error;
  Block b{data, size, {}};
  if (copy) {
    b.own.assign(data, data + size);
    b.data = nullptr;
  }
  m_blocks.push_back(std::move(b));
  return TK_Normal;
}

// Hands out the blocks in turn through m_next. With two blocks the calls return TK_Normal, then
// TK_Complete along with the last block, then TK_Error with null and 0.
TK_Status TK_Material::GetBlock(const char*& data, int& size) {
  if (m_next >= m_blocks.size()) {
    data = nullptr;
    size = 0;
    return TK_Error;
  }
  const Block& b = m_blocks[m_next++];
  data = b.data ? b.data : b.own.data();
  size = b.size;
  return m_next == m_blocks.size() ? TK_Complete : TK_Normal;
}

TK_Status TK_Material::Write(BStreamFileToolkit& tk) {
  if (m_blocks.empty()) return TK_Normal;  // a record without blocks would not read back
  if (m_stage == 0) {
    zsf::Out o(m_frame, m_opcode);
    o.u32(static_cast<std::uint32_t>(m_blocks.size()));
    for (const Block& b : m_blocks) {
      o.u32(static_cast<std::uint32_t>(b.size));
      o.raw(b.data ? b.data : b.own.data(), static_cast<std::size_t>(b.size));
    }
    o.finish();
    m_stage = 1;
  }
  return WriteFrame(tk);
}

TK_Status TK_Material::Read(BStreamFileToolkit& tk) {
  const char* p = nullptr;
  std::size_t n = 0;
  TK_Status s = ReadFrame(tk, p, n);
  if (s != TK_Normal) return s;
  zsf::In in(p, n);
  std::uint32_t count = 0;
  // Each block takes at least the 4 bytes of its size field, which is the minimum passed for the
  // count.
  if (!in.count(count, 4) || count == 0) return tk.Error("bad material record");
  m_blocks.clear();
  m_next = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t size = 0;
    if (!in.count(size, 1)) return tk.Error("bad material record");
    Block b{nullptr, static_cast<int>(size), std::vector<char>(size)};
    in.raw(b.own.data(), size);
    m_blocks.push_back(std::move(b));
  }
  if (!in.ok()) return tk.Error("bad material record");
  return TK_Normal;
}

TK_Status TK_Material::Clone(BStreamFileToolkit&, BBaseOpcodeHandler** handler) const {
  TK_Material* c = new TK_Material;
  // Copies borrowed blocks too, so the clone does not depend on the lifetime of the source's data.
  for (const Block& b : m_blocks) c->PushUserData(b.data ? b.data : b.own.data(), b.size, true);
  *handler = c;
  return TK_Normal;
}

void TK_Material::Reset() {
  BBaseOpcodeHandler::Reset();
  m_blocks.clear();
  m_next = 0;
}

// ---- skip record: u8 n, n bytes, u32, u32, u8; unframed ----

TK_Status TK_Skip_Record::Read(BStreamFileToolkit& tk) {
  // Each stage ends with its field stored, so a call after TK_Pending picks up at the field still
  // missing.
  Internal_Data_Accumulator& acc = tk.Accumulator();
  if (m_stage == 0) {
    unsigned char n = 0;
    if (acc.read(&n, 1) != TK_Normal) return TK_Pending;
    m_name.assign(n, '\0');
    m_stage = 1;
  }
  if (m_stage == 1) {
    if (!m_name.empty() && acc.read(&m_name[0], static_cast<int>(m_name.size())) != TK_Normal)
      return TK_Pending;
    m_stage = 2;
  }
  if (m_stage == 2) {
    // The three values are 4 + 4 + 1 bytes, fetched in one read so that they arrive together or
    // not at all.
    char v[9];
    if (acc.read(v, 9) != TK_Normal) return TK_Pending;
    std::memcpy(&m_value1, v, 4);
    std::memcpy(&m_value2, v + 4, 4);
    m_value3 = static_cast<unsigned char>(v[8]);
    m_stage = 3;
  }
  return TK_Normal;
}

TK_Status TK_Skip_Record::Write(BStreamFileToolkit& tk) {
  if (m_stage == 0) {
    // The length has one byte, so a longer name is cut to 255. A name of 5 bytes makes a record of
    // 1 + 1 + 5 + 9 = 16.
    std::size_t n = m_name.size() > 255 ? 255 : m_name.size();
    m_frame.clear();
    m_frame.push_back(static_cast<char>(m_opcode));
    m_frame.push_back(static_cast<char>(n));
    m_frame.insert(m_frame.end(), m_name.begin(), m_name.begin() + static_cast<std::ptrdiff_t>(n));
    const char* v1 = reinterpret_cast<const char*>(&m_value1);
    const char* v2 = reinterpret_cast<const char*>(&m_value2);
    m_frame.insert(m_frame.end(), v1, v1 + 4);
    m_frame.insert(m_frame.end(), v2, v2 + 4);
    m_frame.push_back(static_cast<char>(m_value3));
    m_stage = 1;
  }
  return WriteFrame(tk);
}

void TK_Skip_Record::Reset() {
  BBaseOpcodeHandler::Reset();
  m_name.clear();
  m_value1 = m_value2 = 0;
  m_value3 = 0;
}
