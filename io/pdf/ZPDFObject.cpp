/*
 * Turns a tree of PDF values into the bytes of a PDF file and packs stream data with zlib. Scalars
 * and arrays are written in place, while a dictionary nested in another value appears only as a
 * reference "n 0 R" and gets its body through WriteObject, which records its byte offset.
 * ZPDFDocument::Write puts out the numbered objects first, then the cross-reference table made
 * from those offsets, then the trailer. Containers own their scalars; the document owns the
 * dictionaries and arrays made through it and frees them together.
 */
#include "io/pdf/ZPDFObject.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <istream>
#include <streambuf>

#include "foundation/Z_UTF16.h"
#include "io/detail/ZIOOutputFile.h"

namespace {

const size_t kPiece = 64 * 1024;

// Frees a value its container owns. Document-owned values are left to the document's destructor,
// since several containers may point to the same one.
void ReleaseScalar(ZPDFObject* value) {
  if (value && !value->IsDocumentOwned()) value->Release();
}

// A write-only stream buffer over the output file that counts what went through it, so that tellp
// gives byte offsets without seeking the file.
class OutputFileBuf : public std::streambuf {
 public:
  explicit OutputFileBuf(zv_io::ZIOOutputFile& file) : m_File(file) {}

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    // A return short of n makes the ostream set its bad bit, which ZPDFDocument::Write checks once
    // at the end.
    if (!m_File.Write(s, static_cast<size_t>(n))) return 0;
    m_Count += n;
    return n;
  }
  int_type overflow(int_type c) override {
    // Called with eof there is no character to write, and anything but eof reports success.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }
  // Answers just the query tellp makes, an offset of 0 from the current position; real seeks fail
  // with -1.
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    if (off == 0 && dir == std::ios_base::cur) return pos_type(m_Count);
    return pos_type(off_type(-1));
  }

 private:
  zv_io::ZIOOutputFile& m_File;
  std::streamsize m_Count = 0;
};

}  // namespace

void ZPDFInteger::Write(std::ostream& out) const {
  // The longest value, -2147483648, takes 11 characters and the closing zero.
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(m_Value));
  out << text;
}

void ZPDFReal::Write(std::ostream& out) const {
  // "%f" writes no exponent, which PDF numbers do not allow, so a large value needs room: the
  // largest double has 309 digits before the point. Six decimals are kept, so 0.5 gives 0.500000
  // and 0.0000001 gives 0.000000.
  char text[512];
  std::snprintf(text, sizeof text, "%f", m_Value);
  // A host locale with a decimal comma must not reach the file.
  for (char* p = text; *p; ++p)
    if (*p == ',') *p = '.';
  out << text;
}

void ZPDFName::Write(std::ostream& out) const {
  out << '/';
  static const char kHex[] = "0123456789ABCDEF";
  // Read as unsigned char, so that bytes from 0x80 up give a valid index into kHex.
  for (unsigned char c : m_Name) {
    // Blanks, control and non-ASCII bytes, delimiters and "#" itself are written as "#" and two
    // hex digits: "A B" becomes "/A#20B".
    const bool regular = c > 0x20 && c < 0x7F && !std::strchr("()<>[]{}/%#", c);
    if (regular) {
      out << static_cast<char>(c);
    } else {
      const char esc[3] = {'#', kHex[c >> 4], kHex[c & 15]};
      out.write(esc, 3);
    }
  }
}

void ZPDFString::WriteEscaped(std::ostream& out, const char* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const char c = bytes[i];
    // With each parenthesis escaped, the text need not have them in balanced pairs.
    if (c == '(' || c == ')' || c == '\\') {
      out << '\\' << c;
    } else if (c == '\r') {
      out << "\\r";
    } else {
      out << c;
    }
  }
}

void ZPDFString::Write(std::ostream& out) const {
  out << '(';
  WriteEscaped(out, m_Bytes.data(), m_Bytes.size());
  out << ')';
}

namespace {
std::u16string Utf16Of(const Z_UTF16& utf16) {
  std::u16string units;
  // A null text gives an empty string; otherwise the copy ends at the first zero unit.
  if (const unsigned short* p = utf16.text())
    for (; *p; ++p) units += static_cast<char16_t>(*p);
  return units;
}
}  // namespace

ZPDFTextString::ZPDFTextString(const wchar_t* text) : m_Units(Utf16Of(Z_UTF16(text))) {}
ZPDFTextString::ZPDFTextString(const char* text) : m_Units(Utf16Of(Z_UTF16(text))) {}

void ZPDFTextString::Write(std::ostream& out) const {
  out << '(';
  // The byte order mark FE FF tells a reader that big-endian UTF-16 follows, so the high byte of
  // each unit goes first below.
  const char bom[2] = {static_cast<char>(0xFE), static_cast<char>(0xFF)};
  out.write(bom, 2);
  for (char16_t u : m_Units) {
    const char pair[2] = {static_cast<char>(u >> 8), static_cast<char>(u & 0xFF)};
    // Either half of a unit may equal a special character: U+5C0F starts with 5C, the backslash,
    // and is written as 5C 5C 0F.
    ZPDFString::WriteEscaped(out, pair, 2);
  }
  out << ')';
}

// ---- arrays ----

ZPDFArray::~ZPDFArray() { Release(); }

// A sharing copy leaves the items to the array it was cloned from. The list is emptied either way,
// so the destructor finds nothing more to free after the document has called this.
void ZPDFArray::Release() {
  if (!m_Shares)
    for (ZPDFObject* item : m_Items) ReleaseScalar(item);
  m_Items.clear();
}

void ZPDFArray::Write(std::ostream& out) const {
  out << '[';
  for (size_t i = 0; i < m_Items.size(); ++i) {
    if (i) out << ' ';
    m_Items[i]->Write(out);
  }
  out << ']';
}

// The copy takes the pointers, not the values, so it is usable only while the original keeps its
// items.
ZPDFObject* ZPDFArray::Clone() const {
  ZPDFArray* copy = new ZPDFArray();
  copy->m_Items = m_Items;
  copy->m_Shares = true;
  return copy;
}

void ZPDFArray::Push(float value) { Push(new ZPDFReal(value)); }
void ZPDFArray::Push(const ZPDFString& value) { Push(value.Clone()); }
void ZPDFArray::Push(const ZPDFName& value) { Push(value.Clone()); }
// Takes over the value even when it fails: if the list cannot grow, the value is released before
// the exception goes on. Null is ignored.
void ZPDFArray::Push(ZPDFObject* value) {
  if (!value) return;
  try {
    m_Items.push_back(value);
  } catch (...) {
    ReleaseScalar(value);
    throw;
  }
}
void ZPDFArray::Push(const float* first, const float* last) {
  for (; first != last; ++first) Push(*first);
}
void ZPDFArray::Push(const char* const* first, const char* const* last) {
  for (; first != last; ++first) Push(new ZPDFName(*first));
}

// ---- dictionaries ----

bool ZPDFDictionary::KeyLess::operator()(const std::string& a, const std::string& b) const {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  const int c = std::memcmp(a.data(), b.data(), n);
  // When one key is the start of the other, the shorter comes first: "A", then "AIS", then "DIS".
  return c != 0 ? c < 0 : a.size() < b.size();
}

ZPDFDictionary::~ZPDFDictionary() { Release(); }

void ZPDFDictionary::Release() {
  for (auto& entry : m_Entries) ReleaseScalar(entry.second);
  m_Entries.clear();
}

// Writing a reference instead of the body lets dictionaries point at each other, as a child and
// its parent do, without endless recursion.
void ZPDFDictionary::Write(std::ostream& out) const { out << m_Number << " 0 R"; }

// Takes over the value, also when storing it throws. A scalar already under the key is released
// and replaced; a null value leaves the old entry in place.
void ZPDFDictionary::Set(const std::string& key, ZPDFObject* value) {
  if (!value) return;
  auto it = m_Entries.find(key);
  if (it != m_Entries.end()) {
    ReleaseScalar(it->second);
    m_Entries.erase(it);
  }
  try {
    m_Entries.emplace(key, value);
  } catch (...) {
    ReleaseScalar(value);
    throw;
  }
}
void ZPDFDictionary::Set(const std::string& key, int value) { Set(key, new ZPDFInteger(value)); }
void ZPDFDictionary::Set(const std::string& key, double value) { Set(key, new ZPDFReal(value)); }
void ZPDFDictionary::Set(const std::string& key, const ZPDFTextString& value) { Set(key, value.Clone()); }
void ZPDFDictionary::Set(const std::string& key, const ZPDFString& value) { Set(key, value.Clone()); }
void ZPDFDictionary::Set(const std::string& key, const ZPDFName& value) { Set(key, value.Clone()); }

ZPDFDictionary* ZPDFDictionary::NewDictionary(const std::string& key) {
  ZPDFDictionary* d = m_Document->NewObject();
  Set(key, d);
  return d;
}
// The new dictionary is numbered and will be written, but nothing refers to it until the caller
// stores it somewhere.
ZPDFDictionary* ZPDFDictionary::NewObject() { return m_Document->NewObject(); }
ZPDFArray* ZPDFDictionary::NewArray(const std::string& key) {
  ZPDFArray* a = m_Document->NewArray();
  Set(key, a);
  return a;
}
ZPDFArray* ZPDFDictionary::NewArray(const std::string& key, const float* first, const float* last) {
  ZPDFArray* a = m_Document->NewArray(first, last);
  Set(key, a);
  return a;
}
ZPDFObject* ZPDFDictionary::Find(const std::string& key) const {
  auto it = m_Entries.find(key);
  return it == m_Entries.end() ? nullptr : it->second;
}

void ZPDFDictionary::AppendStreamData(const void* bytes, size_t count) {
  // Even a call with no bytes creates the stream, and WriteObject then writes a stream section,
  // though an empty one.
  if (!m_Stream) m_Stream.reset(new std::string());
  m_Stream->append(static_cast<const char*>(bytes), count);
}

void ZPDFDictionary::AppendStreamText(std::istream& in) {
  // The blank keeps the last word already there from running into the first new one: "Q" and "q"
  // must not become "Qq".
  if (m_Stream) m_Stream->push_back(' ');
  std::vector<char> piece(kPiece);
  while (in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    // The last read usually comes up short and sets the fail bit, yet its bytes count, so gcount
    // decides and not the stream's state.
    const std::streamsize got = in.gcount();
    if (got <= 0) break;
    AppendStreamData(piece.data(), static_cast<size_t>(got));
  }
}

void ZPDFDictionary::WriteBody(std::ostream& out) const {
  out << "<<";
  for (const auto& entry : m_Entries) {
    out << '\n';
    ZPDFName(entry.first).Write(out);
    out << ' ';
    entry.second->Write(out);
  }
  out << "\n>>";
}

void ZPDFDictionary::WriteObject(std::ostream& out) const {
  // A recorded offset means the object is already in the output.
  if (m_Document->HasOffset(m_Number)) return;
  out << "\n\n\n";
  // Taken after the blank lines, since the cross-reference entry must point at the object number
  // itself.
  m_Document->RecordOffset(m_Number, static_cast<long long>(out.tellp()));
  out << m_Number << " 0 obj\n";
  WriteBody(out);
  out << '\n';
  // The stream's length is not added here; it has to be among the entries before the body is
  // written.
  if (m_Stream) {
    out << "stream\n";
    for (size_t at = 0; at < m_Stream->size(); at += kPiece) {
      const size_t n = m_Stream->size() - at < kPiece ? m_Stream->size() - at : kPiece;
      out.write(m_Stream->data() + at, static_cast<std::streamsize>(n));
    }
    out << "\nendstream\n";
  }
  out << "endobj";
}

void ZPDFDictionary::SetActivation3D() {
  Set("A", ZPDFName("PV"));
  Set("AIS", ZPDFName("L"));
  Set("DIS", ZPDFName("I"));
}

// ---- deflate ----

struct ZPDFDeflateStream::State {
  z_stream z;
  bool ready = false;
  std::vector<unsigned char> buffer = std::vector<unsigned char>(kPiece);  // one output buffer for every call
};

ZPDFDeflateStream::ZPDFDeflateStream() : m_State(new State) {
  // Zeroed allocator fields make zlib use its own default allocation, and they must be set before
  // deflateInit.
  std::memset(&m_State->z, 0, sizeof m_State->z);
  if (deflateInit(&m_State->z, Z_BEST_COMPRESSION) != Z_OK) throw std::bad_alloc();
  m_State->ready = true;
}

ZPDFDeflateStream::~ZPDFDeflateStream() {
  if (m_State->ready) deflateEnd(&m_State->z);
}

void ZPDFDeflateStream::Write(const void* data, size_t count) {
  // Once the stream has been finished, by Finish, Read or MoveInto, further data is ignored.
  if (m_Finished) return;
  z_stream& z = m_State->z;
  std::vector<unsigned char>& out = m_State->buffer;
  const unsigned char* in = static_cast<const unsigned char*>(data);
  while (count > 0) {
    // zlib counts in 32 bits.
    const uInt take = count > 0x40000000u ? 0x40000000u : static_cast<uInt>(count);
    z.next_in = const_cast<unsigned char*>(in);
    z.avail_in = take;
    // Repeats until zlib has taken the whole input. Output it still holds back comes with a later
    // call or in Finish.
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      if (deflate(&z, Z_NO_FLUSH) == Z_STREAM_ERROR) throw ZPDFWriteFailure("deflate failed");
      m_Output.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
    } while (z.avail_in > 0);
    in += take;
    count -= take;
  }
}

void ZPDFDeflateStream::Finish() {
  z_stream& z = m_State->z;
  std::vector<unsigned char>& out = m_State->buffer;
  z.next_in = nullptr;
  z.avail_in = 0;
  int rc;
  // A full output buffer ends a call early with more to come, so only Z_STREAM_END shows that the
  // last byte is out.
  do {
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    rc = deflate(&z, Z_FINISH);
    if (rc == Z_STREAM_ERROR) throw ZPDFWriteFailure("deflate failed");
    m_Output.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
  } while (rc != Z_STREAM_END);
  m_Finished = true;
}

// The first call finishes the compression. Returns 0 once all output has been handed out.
size_t ZPDFDeflateStream::Read(void* buffer, size_t count) {
  if (!m_Finished) Finish();
  const size_t left = m_Output.size() - m_ReadPos;
  m_LastRead = count < left ? count : left;
  std::memcpy(buffer, m_Output.data() + m_ReadPos, m_LastRead);
  m_ReadPos += m_LastRead;
  return m_LastRead;
}

void ZPDFDeflateStream::MoveInto(ZPDFDictionary* dictionary, size_t piece) {
  ZPDFArray* filter = dictionary->NewArray("Filter");
  filter->Push(ZPDFName(GetFilterName()));
  if (!m_Finished) Finish();
  if (!dictionary->StreamData() && m_ReadPos == 0) {
    // Nothing to join: the output becomes the stream data without a copy.
    dictionary->TakeStreamData(std::move(m_Output));
    // A moved-from string has no specified content; clearing it makes later reads find nothing.
    m_Output.clear();
  } else {
    // Appends what has not been read yet, at most `piece` bytes at a time.
    std::vector<char> buffer(piece);
    while (Read(buffer.data(), buffer.size()), GetReadCount() > 0)
      dictionary->AppendStreamData(buffer.data(), GetReadCount());
  }
  dictionary->SetLengthToStream();
}

// ---- document ----

ZPDFDocument::ZPDFDocument() {}

ZPDFDocument::ZPDFDocument(const std::string& fileName) : m_File(new zv_io::ZIOOutputFile()) {
  // The outcome is not reported here; IsOpen tells whether there is a file to write to.
  m_File->Open(fileName);
}

ZPDFDocument::~ZPDFDocument() {
  // The order matters: releasing a container asks each of its values whether the document owns it,
  // so every dictionary and array must still exist then. The trailer goes first because it points
  // at them, and deletion starts only when all containers are empty.
  m_Trailer.reset();
  for (ZPDFDictionary* d : m_Objects) d->Release();
  for (ZPDFArray* a : m_Arrays) a->Release();
  for (ZPDFDictionary* d : m_Objects) delete d;
  for (ZPDFArray* a : m_Arrays) delete a;
}

bool ZPDFDocument::IsOpen() const { return m_File && m_File->File() != nullptr; }

ZPDFDictionary* ZPDFDocument::NewObject() {
  // Room is made first, so push_back cannot throw and lose the new object.
  m_Objects.reserve(m_Objects.size() + 1);
  ZPDFDictionary* d = new ZPDFDictionary(m_Next++, this);
  m_Objects.push_back(d);
  return d;
}

ZPDFDictionary* ZPDFDocument::NewTrailerEntry(const std::string& key) {
  ZPDFDictionary* d = NewObject();
  // The trailer has number 0 and is not in m_Objects, so it gets no object body, only the place
  // after the cross-reference table.
  if (!m_Trailer) m_Trailer.reset(new ZPDFDictionary(0, this));
  m_Trailer->Set(key, d);
  return d;
}

ZPDFArray* ZPDFDocument::NewArray() {
  m_Arrays.reserve(m_Arrays.size() + 1);
  ZPDFArray* a = new ZPDFArray();
  m_Arrays.push_back(a);
  return a;
}

ZPDFArray* ZPDFDocument::NewArray(const float* first, const float* last) {
  ZPDFArray* a = NewArray();
  a->Push(first, last);
  return a;
}

// Offsets come from tellp, so the stream should stand at its start and use a locale that does not
// group digits, as WriteFile arranges.
void ZPDFDocument::Write(std::ostream& out) {
  char version[16];
  std::snprintf(version, sizeof version, "%.1f", static_cast<double>(m_Version));
  for (char* p = version; *p; ++p)
    if (*p == ',') *p = '.';
  out << "%PDF-" << version;
  for (const ZPDFDictionary* d : m_Objects) d->WriteObject(out);
  out << "\n\n\n";
  const long long xref = static_cast<long long>(out.tellp());
  out << "xref\n0 " << m_Next << '\n';
  for (int32_t b = 0; b < m_Next; ++b) {
    char entry[32];
    auto it = m_Offsets.find(b);
    // Each entry must be exactly 20 bytes, because readers compute its place from the object
    // number: offset 1234 gives "0000001234 00000 n", a blank and a line feed. Numbers without an
    // offset are marked free.
    if (it != m_Offsets.end())
      std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", it->second);
    else
      std::snprintf(entry, sizeof entry, "0000000000 65535 f \n");
    out << entry;
  }
  if (!m_Trailer) m_Trailer.reset(new ZPDFDictionary(0, this));
  m_Trailer->Set("Size", static_cast<int>(m_Next));
  out << "\n\ntrailer\n";
  m_Trailer->WriteBody(out);
  out << "\n\n\nstartxref\n" << xref << "\n%%EOF";
  // The negative position catches a stream that takes the bytes but cannot tell where it is.
  if (!out.good() || xref < 0) throw ZPDFWriteFailure("the PDF output failed");
}

void ZPDFDocument::WriteFile() {
  if (!IsOpen()) throw ZPDFWriteFailure("the PDF output is not open");
  {
    OutputFileBuf buffer(*m_File);
    std::ostream out(&buffer);
    // A new stream takes the global locale, which might write object 12345 as "12,345".
    out.imbue(std::locale::classic());
    try {
      Write(out);
    } catch (...) {
      // A failed write gives up the output instead of committing half a document; the caller still
      // gets the exception.
      m_File->Abandon();
      throw;
    }
  }
  if (!m_File->Commit()) throw ZPDFWriteFailure("the PDF output could not be put in place");
}
