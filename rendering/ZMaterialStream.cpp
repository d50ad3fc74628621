// Material records of stream files and compiled material files.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <set>

#include "foundation/detail/ZOpenSegment.h"
#include "rendering/detail/ZMaterialName.h"
#include "rendering/ZMaterialLibrary.h"
#include "rendering/ZTK_Material.h"
#include "rendering/detail/ZMaterialStopHandler.h"
#include "rendering/detail/ZMaterialTable.h"
#include "rendering/detail/ZMaterialTweakRecords.h"
#include "zelvar/input_file.h"
#include "zelvar/zc.h"

namespace {

constexpr long kHeightfieldName = 0x41240002;
constexpr long kHeightfieldScale = 0x41240003;
constexpr int kPiece = 512;
constexpr int kParsePiece = 4096;

// Style references of the open segment, taken off while it is written and put back afterwards.
std::vector<long> DetachStyles() {
  // The keys are gathered first and deleted in a second loop, so the contents search never runs
  // over a segment that is being changed.
  std::vector<long> styles, targets;
  ZC_Begin_Contents_Search(".", "styles");
  char type[64];
  ZC_KEY key = -1;
  while (ZC_Find_Contents(type, &key)) styles.push_back(key);
  ZC_End_Contents_Search();
  for (long s : styles) {
    char path[4096] = "";
    const long target = ZC_Show_Style_Segment(s, path);
    char name[4096] = "";
    ZC_Show_Named_Style_Segment(s, name);
    // Named style references and those without a target segment key stay in place, because
    // ReattachStyles can restore a reference from its target key alone. A name would be lost on
    // the way.
    if (target != -1 && !name[0]) {
      targets.push_back(target);
      ZC_Delete_By_Key(s);
    }
  }
  return targets;
}

// The references come back in the order DetachStyles recorded them. They are new references to the
// old targets, so a style key read before the detaching must not be used afterwards.
void ReattachStyles(const std::vector<long>& targets) {
  for (long t : targets) ZC_Style_Segment_By_Key(t);
}

}  // namespace

// ---- compiling ---------------------------------------------------------------------------------------

bool ZMaterialLibrary::Compile(const char* name) { return Compile(name, nullptr); }

// Writes the segment of one material or environment as a stream, into buffers when a list is given
// and otherwise into a file below m_root. Materials are looked up first, so a name known as both
// compiles as a material. Style references and the bump image are taken out for the duration of
// the writing, and the status is returned only after both were put back, so a failed write
// restores them too.
bool ZMaterialLibrary::Compile(const char* name, ZMaterialBufferList* buffers) {
  if (!name || !zv_material::IsSafeName(name)) return false;
  bool environment = false;
  ZMaterialRecord* record = m_materials->find(name);
  if (record) {
    if (!EnsureMaterialInitialized(name)) return false;
  } else if ((record = m_environments->find(name)) != nullptr) {
    if (!EnsureEnvironmentInitialized(name)) return false;
    environment = true;
  } else {
    return false;
  }
  // Both keys stay open to the end of the method. The contents searches, DetachStyles,
  // RemoveBumpImage and the restoring calls below work on whatever segment is open, which must be
  // the one of this name.
  zv_detail::ZOpenKey container(m_containerKey);
  zv_detail::ZOpenKey segment(ZC_Create_Segment(name));
  std::string comment = std::string(environment ? "environment name=" : "material name=") + name;
  // The largest side of the images in the segment, for the comment at the head of the stream.
  // Images of 1024 x 512 and 256 x 2048 give 2048. Without images it stays 0 and the entry is left
  // out.
  int resolution = 0;
  {
    ZC_Begin_Contents_Search(".", "images");
    char type[64];
    ZC_KEY key = -1;
    while (ZC_Find_Contents(type, &key)) {
      int w = 0, h = 0;
      float x, y, z;
      ZC_Show_Image_Size(key, &x, &y, &z, nullptr, &w, &h);
      if (w > resolution) resolution = w;
      if (h > resolution) resolution = h;
    }
    ZC_End_Contents_Search();
  }
  if (resolution > 0) comment += ", resolution=" + std::to_string(resolution);
  // With the earlier parts the comment can read "material name=rust, resolution=2048, base=metal".
  if (record->hasBase) comment += ", base=" + record->base;
  ZStreamFileToolkit tk;
  tk.SetPrewalkHandler(new TK_Comment(comment.c_str()));
  const std::vector<long> styles = DetachStyles();
  RemoveBumpImage();
  TK_Status status = TK_Error;
  if (buffers) {
    // Each round fills one buffer of the list. TK_Pending means that the stream goes on, so
    // another buffer is appended. Any other status ends the loop, and used then holds the length
    // of the last, possibly short, buffer.
    do {
      ZMaterialBuffer* b = buffers->Append();
      int used = 0;
      status = tk.GenerateBuffer(b->data.data(), ZMaterialBuffer::Capacity, used);
      b->used = used;
    } while (status == TK_Pending);
  } else {
    std::string file = name;
    // A name with slashes becomes one flat file name, so no subdirectories are needed:
    // "metals/steel" is written to "metals.steel.zsf" directly below the root.
    for (char& c : file)
      if (c == '/') c = '.';
    const std::string path = m_root + "/" + file + ".zsf";
    // Once the path is set, Interpret embeds this file and no longer compiles the material into
    // buffers.
    record->zsfPath = path;
    status = ZTK_Write_Stream_File(path.c_str(), &tk);
  }
  RegenerateBumpImage();
  ReattachStyles(styles);
  return status == TK_Complete;
}

// ---- the list of referenced materials and its serialization -----------------------------------------

bool ZMaterialLibrary::FindReferencedMaterials(long key, char* list, int length) {
  (void)key;
  // The search covers the segment that is open at the call, so the caller opens the one it wants
  // examined; key itself plays no part. Names found on style references are collected first and
  // resolved against m_materials after the search has ended.
  std::vector<std::string> collected;
  std::set<std::string> seen;
  ZC_Begin_Contents_Search("....", "styles");
  char type[64];
  ZC_KEY found = -1;
  std::vector<std::string> names;
  while (ZC_Find_Contents(type, &found)) {
    char name[4096] = "";
    ZC_Show_Named_Style_Segment(found, name);
    if (name[0]) names.push_back(name);
  }
  ZC_End_Contents_Search();
  for (const std::string& n : names) {
    std::string current = n;
    // Follows a material to its base, the base of that, and so on, so that the list also holds
    // what an instance is built from. For "rust" based on "metal" both are collected, and a later
    // reference to "metal" adds nothing. The seen set also ends the walk if bases form a circle. A
    // name without a material record ends it as well.
    while (seen.find(current) == seen.end()) {
      ZMaterialRecord* r = m_materials->find(current);
      if (!r) break;
      seen.insert(current);
      collected.push_back(current);
      if (!r->hasBase) break;
      current = r->base;
    }
  }
  const std::string text = BuildList(*m_materials, &collected);
  if (!list) return true;
  if (length < 1) {
    std::memcpy(list, text.c_str(), text.size() + 1);
    return true;
  }
  // Names that do not fit are left out.
  std::string out;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t semi = text.find(';', from);
    const std::string entry = text.substr(from, semi + 1 - from);
    // The entry includes its semicolon, and the strict comparison keeps one byte for the closing
    // zero. With length 10, "steel;" fits (6 < 10), "wood;" does not (11), and a later "ab;" still
    // does (9 < 10), so a long name does not shut out the shorter ones behind it.
    if (out.size() + entry.size() < static_cast<std::size_t>(length)) out += entry;
    from = semi + 1;
  }
  std::memcpy(list, out.c_str(), out.size() + 1);
  return true;
}

namespace {

// Writes one handler to its end, however many buffers that takes. The caller must have appended
// and prepared the first buffer. Handlers written one after another share the last buffer, so its
// used count is set again after every call of Write. On TK_Pending the handler keeps its position
// and goes on in the new buffer.
bool WriteHandlerToBuffers(BBaseOpcodeHandler& handler, BStreamFileToolkit& tk, ZMaterialBufferList& buffers) {
  for (;;) {
    const TK_Status s = handler.Write(tk);
    buffers.buffers.back()->used = tk.CurrentBufferLength();
    if (s != TK_Pending) return s != TK_Error;
    ZMaterialBuffer* b = buffers.Append();
    if (tk.PrepareBuffer(b->data.data(), ZMaterialBuffer::Capacity) == TK_Error) {
      tk.Error("error reported by PrepareBuffer call in material library");
      return false;
    }
  }
}

}  // namespace

// Builds the stream that ParseBuffer later reads: a comment holding the list, the current
// environment if there is one, a record for each listed material, and the terminator. The
// environment comes before the materials so that the reader has executed its record by the time it
// reaches them. All of them go through one toolkit, whose output runs on from buffer to buffer.
bool ZMaterialLibrary::GenerateSerializationBufferList(const char* list) {
  BStreamFileToolkit tk;
  m_bufferList.reset(new ZMaterialBufferList);
  ZMaterialBuffer* first = m_bufferList->Append();
  if (tk.PrepareBuffer(first->data.data(), ZMaterialBuffer::Capacity) == TK_Error) return false;
  TK_Comment comment(list);
  if (!WriteHandlerToBuffers(comment, tk, *m_bufferList)) return false;
  // No current environment: no environment record (the reader takes records as they come).
  if (!m_currentEnvironment.empty()) {
    ZTK_One_Material env;
    if (env.Interpret(tk, this, m_currentEnvironment.c_str()) != TK_Normal || !WriteHandlerToBuffers(env, tk, *m_bufferList))
      return false;
  }
  const std::string text = list ? list : "";
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t semi = text.find(';', from);
    // The last name may lack its semicolon. For "a;b" the second round takes semi as 3 and from
    // becomes 4, which ends the loop. Empty names, as in "a;;b", are skipped.
    if (semi == std::string::npos) semi = text.size();
    const std::string name = text.substr(from, semi - from);
    from = semi + 1;
    if (name.empty()) continue;
    ZTK_One_Material one;
    if (one.Interpret(tk, this, name.c_str()) != TK_Normal || !WriteHandlerToBuffers(one, tk, *m_bufferList))
      return false;
  }
  TK_Terminator end;
  return WriteHandlerToBuffers(end, tk, *m_bufferList);
}

bool ZMaterialLibrary::InitWrite(const char* list, int* size) {
  // Serialized on every write: a later save carries the list and the tweaks as they are now.
  if (!GenerateSerializationBufferList(list)) {
    // A half-written list is dropped together with its text, so that neither can be taken for a
    // finished serialization.
    m_bufferList.reset();
    m_serializedList.clear();
    return false;
  }
  m_serializedList = list ? list : "";
  // The sum of the used bytes, not of the buffer capacities.
  if (size) *size = m_bufferList->TotalUsed();
  return true;
}

// Prepares the toolkit that ParseBuffer feeds. It is created when none is left from an earlier
// call, and ParseBuffer deletes it at the end of the stream, so a new stream needs a new InitRead.
// The container must exist before the first record arrives, because records open segments below
// it.
bool ZMaterialLibrary::InitRead(int version) {
  if (!m_readToolkit) {
    m_readToolkit = new BStreamFileToolkit;
    // A material stream holds comments, material records and its terminator; any other record ends it.
    for (int op = 0; op < 256; ++op)
      if (op != TKE_Comment && op != TKE_Termination && op != TKE_Material)
        m_readToolkit->SetOpcodeHandler(op, new ZMaterialStopHandler(op));
  }
  if (m_containerKey == -1) Init();
  // This handler is bound to the library. One made without a library would read past the record
  // and change nothing, since Read and Execute both test m_library.
  m_readToolkit->SetOpcodeHandler(TKE_Material, new ZTK_One_Material(this));
  m_readToolkit->SetReadVersion(version, true);
  return true;
}

// Takes the stream in pieces of any size and returns the toolkit's status. After TK_Complete or
// TK_Error the toolkit is gone, and further calls give TK_Error until InitRead is called again.
int ZMaterialLibrary::ParseBuffer(const char* data, int size) {
  if (!m_readToolkit) return TK_Error;
  const TK_Status s = m_readToolkit->ParseBuffer(data, size, 0);
  if (s == TK_Complete || s == TK_Error) {
    delete m_readToolkit;
    m_readToolkit = nullptr;
  }
  return s;
}

// ---- ZTK_One_Material ---------------------------------------------------------------------------------

ZTK_One_Material::ZTK_One_Material() : BBaseOpcodeHandler(TKE_Material) {}
ZTK_One_Material::ZTK_One_Material(ZMaterialLibrary* library) : BBaseOpcodeHandler(TKE_Material), m_library(library) {}
ZTK_One_Material::~ZTK_One_Material() { Reset(); }

// Brings the handler back to the start of a record, for writing as well as for reading. It also
// closes a file that an interrupted Write left open, which is why the destructor calls it. The
// library pointer survives, as it belongs to the handler and not to the record.
void ZTK_One_Material::Reset() {
  BBaseOpcodeHandler::Reset();
  m_record = nullptr;
  m_name.clear();
  m_instance.clear();
  m_tweaks.clear();
  m_heightfield = 1.0f;
  m_flags = 0;
  m_step = m_tweakIndex = m_tweakStep = m_length = m_done = 0;
  m_nested.reset();
  m_segmentKey = -1;
  m_nestedStatus = 0;
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
  m_embeddedSize = m_embeddedDone = m_bufferIndex = 0;
  m_copy.clear();
  m_copyUsed = 0;
}

// Collects what Write needs for one material or environment: name, base, tweaks, height field
// scale and the source of the embedded data. m_flags records which of these the stream will hold,
// and Write and Read both follow it field by field. The record is borrowed from the library and
// must outlive the writing.
TK_Status ZTK_One_Material::Interpret(BStreamFileToolkit& tk, ZMaterialLibrary* library, const char* name) {
  Reset();
  bool environment = false;
  m_record = library && name ? library->FindRecord(name, &environment) : nullptr;
  if (!m_record) return tk.Error("invalid material in list given to ZTK_One_Material::Interpret");
  m_name = name;
  if (environment) m_flags |= Environment;
  if (library->GetWriteFlags() & ZMaterialLibrary::Write_Embed_Data) {
    m_flags |= Embedded;
    // Without a compiled file the material is compiled into buffers that stay with the record, so
    // a later Interpret uses them again. They are dropped after a failure, as otherwise an
    // incomplete set would pass for a finished one the next time.
    if (m_record->zsfPath.empty() && !m_record->buffers) {
      m_record->buffers.reset(new ZMaterialBufferList);
      if (!library->Compile(name, m_record->buffers.get())) {
        m_record->buffers.reset();
        return tk.Error(("compile error reported by " + m_name).c_str());
      }
    }
    zv_detail::ZOpenKey container(library->m_containerKey);
    zv_detail::ZOpenKey segment(ZC_Create_Segment(name));
    float scale = 1.0f;
    // The scale is stored only when the segment has the height field's name data and a scale entry
    // whose reported size stands for four bytes, the size of the float read next.
    if (ZC_Show_One_User_Data(kHeightfieldName, nullptr, 0) != 0 &&
        ZC_Show_One_User_Data(kHeightfieldScale, nullptr, 0) == -4) {
      ZC_Show_One_User_Data(kHeightfieldScale, &scale, 4);
      m_heightfield = scale;
      m_flags |= Heightfield;
    }
  }
  if (m_record->hasBase) {
    m_flags |= Instance;
    m_instance = m_record->base;
  }
  // Environments carry no tweaks in the stream.
  if (!environment) {
    std::vector<zv_material::TweakRecord> records;
    {
      zv_detail::ZOpenKey container(library->m_containerKey);
      zv_detail::ZOpenKey segment(ZC_Create_Segment(name));
      zv_material::ReadTweakRecords(records);
    }
    // Tweak records hold indices, but the stream holds names, and the reader turns each name back
    // into an index of its own shader. GetTweakableByIndex may fail after it has filled in the
    // name, so the name is tested here and not the result.
    for (const auto& r : records) {
      char tweakable[4096] = "";
      char type[8] = "";
      library->GetTweakableByIndex(name, r.index, tweakable, sizeof tweakable, type);
      if (!tweakable[0]) continue;
      m_tweaks.push_back({tweakable, r.values});
    }
    // The flag follows the records and not m_tweaks. If no index yielded a name, the stream
    // carries a count of 0, which Read accepts.
    if (!records.empty()) m_flags |= Tweaks;
  }
  return TK_Normal;
}

// Moves size bytes, resuming at m_done; TK_Pending while the output is full.
TK_Status ZTK_One_Material::WriteSome(BStreamFileToolkit& tk, const void* data, int size) {
  // m_done counts the bytes of the field in progress and goes back to 0 when the field is
  // complete. After TK_Pending the next call must therefore pass the same field again. With 3 of 4
  // bytes written, the resumed call sends the one that is left.
  Internal_Data_Accumulator& acc = tk.Accumulator();
  while (m_done < size) {
    const int n = acc.write_some(static_cast<const char*>(data) + m_done, size - m_done);
    if (n <= 0) return TK_Pending;
    m_done += n;
  }
  m_done = 0;
  return TK_Normal;
}

// Writes the record as a sequence of steps, one field or group each. A full output returns
// TK_Pending from the middle of a step, and the next call enters the same step again through
// m_step, m_tweakStep, m_tweakIndex and m_done. Fields whose flag is not set are passed over
// without a byte. The order must match Read, which takes the fields in the same sequence.
TK_Status ZTK_One_Material::Write(BStreamFileToolkit& tk) {
  auto u32 = [&](std::uint32_t v) { return WriteSome(tk, &v, 4); };
  TK_Status s = TK_Normal;
  for (;;) {
    switch (m_step) {
      case 0:
        if ((s = PutOpcode(tk, 0)) != TK_Normal) return s;
        break;
      case 1:
        // Lengths of names include the closing zero: "steel" is announced as 6 and followed by 6
        // bytes. ReadName checks both.
        if ((s = u32(static_cast<std::uint32_t>(m_name.size() + 1))) != TK_Normal) return s;
        break;
      case 2:
        if ((s = WriteSome(tk, m_name.c_str(), static_cast<int>(m_name.size() + 1))) != TK_Normal) return s;
        break;
      case 3:
        if ((s = u32(static_cast<std::uint32_t>(m_flags))) != TK_Normal) return s;
        break;
      case 4:
        if ((m_flags & Instance) && (s = u32(static_cast<std::uint32_t>(m_instance.size() + 1))) != TK_Normal) return s;
        break;
      case 5:
        if ((m_flags & Instance) &&
            (s = WriteSome(tk, m_instance.c_str(), static_cast<int>(m_instance.size() + 1))) != TK_Normal)
          return s;
        break;
      case 6:
        if ((m_flags & Tweaks) && (s = u32(static_cast<std::uint32_t>(m_tweaks.size()))) != TK_Normal) return s;
        break;
      case 7:
        // m_tweakStep remembers the part of the entry that is due: 0 the name's length, 1 the
        // name, 2 the number of values as one byte, 3 the values themselves. Without it a resumed
        // call would repeat parts that are already in the output.
        while ((m_flags & Tweaks) && m_tweakIndex < static_cast<int>(m_tweaks.size())) {
          const TweakEntry& e = m_tweaks[static_cast<std::size_t>(m_tweakIndex)];
          if (m_tweakStep == 0 && (s = u32(static_cast<std::uint32_t>(e.name.size() + 1))) != TK_Normal) return s;
          if (m_tweakStep == 0) m_tweakStep = 1;
          if (m_tweakStep == 1 && (s = WriteSome(tk, e.name.c_str(), static_cast<int>(e.name.size() + 1))) != TK_Normal)
            return s;
          if (m_tweakStep == 1) m_tweakStep = 2;
          if (m_tweakStep == 2) {
            const signed char n = static_cast<signed char>(e.values.size());
            if ((s = WriteSome(tk, &n, 1)) != TK_Normal) return s;
            m_tweakStep = 3;
          }
          if ((s = WriteSome(tk, e.values.data(), static_cast<int>(e.values.size() * 4))) != TK_Normal) return s;
          m_tweakStep = 0;
          ++m_tweakIndex;
        }
        break;
      case 8:
        if (m_flags & Embedded) {
          // The source is opened and measured on the first entry to this step. When the size field
          // itself is cut off, m_done, m_file or m_embeddedSize shows that this has been done, and
          // the file is not opened a second time.
          if (m_done == 0 && !m_file && m_embeddedSize == 0) {
            if (!m_record->zsfPath.empty()) {
              zelvar::InputFile input(m_record->zsfPath.c_str(), 0x7fffffff);
              // The handler takes the open file over from input and keeps it through the next
              // step, over as many calls as that needs. That step or Reset closes it.
              m_file = input.releaseFile();
              if (!m_file)
                return tk.Error(("cannot embed zsf file for material " + m_name + ": " + m_record->zsfPath + " " +
                                 input.error()).c_str());
              m_embeddedSize = static_cast<int>(input.size());
            } else {
              m_embeddedSize = m_record->buffers ? m_record->buffers->TotalUsed() : 0;
            }
          }
          if ((s = u32(static_cast<std::uint32_t>(m_embeddedSize))) != TK_Normal) return s;
        }
        break;
      case 9:
        while ((m_flags & Embedded) && m_embeddedDone < m_embeddedSize) {
          // A piece stays in m_copy until all of it is written. If WriteSome returns TK_Pending,
          // m_copyUsed is still set and the next call goes on with the same piece and does not
          // read a new one.
          if (m_copyUsed == 0) {
            // The next piece: from the file, or from the compiled buffers.
            m_copy.resize(kPiece);
            if (m_file) {
              // A file of 1300 bytes goes out in pieces of 512, 512 and 276.
              const std::size_t want = static_cast<std::size_t>(std::min(kPiece, m_embeddedSize - m_embeddedDone));
              const std::size_t n = std::fread(m_copy.data(), 1, want, m_file);
              // The size is already in the stream, so a file that now yields fewer bytes cannot be
              // made good, and the record fails.
              if (n != want) return tk.Error(("cannot embed zsf file for material " + m_name).c_str());
              m_copyUsed = static_cast<int>(n);
            } else {
              // Finds the buffer that holds byte m_embeddedDone. With buffers of 700 and 300 used
              // bytes and 512 done, the first still gives min(512, 188) = 188. At 700 done it is
              // skipped, skip falls to 0 and the second gives 300. A piece never spans two
              // buffers.
              int skip = m_embeddedDone;
              for (const auto& b : m_record->buffers->buffers) {
                if (skip >= b->used) {
                  skip -= b->used;
                  continue;
                }
                m_copyUsed = std::min(kPiece, b->used - skip);
                std::memcpy(m_copy.data(), b->data.data() + skip, static_cast<std::size_t>(m_copyUsed));
                break;
              }
              if (m_copyUsed == 0) return tk.Error("internal error in ZTK_One_Material::Write");
            }
          }
          if ((s = WriteSome(tk, m_copy.data(), m_copyUsed)) != TK_Normal) return s;
          m_embeddedDone += m_copyUsed;
          m_copyUsed = 0;
        }
        if (m_file) std::fclose(m_file);
        m_file = nullptr;
        break;
      case 10:
        if ((m_flags & Heightfield) && (s = WriteSome(tk, &m_heightfield, 4)) != TK_Normal) return s;
        break;
      case -1:
      case 999:
        return TK_Normal;
      default:
        return tk.Error("internal error in ZTK_One_Material::Write");
    }
    // Step 10 is the last one. -1 marks a finished record, and another call of Write then returns
    // TK_Normal without output until Reset starts a new one.
    m_step = m_step == 10 ? -1 : m_step + 1;
    if (m_step == -1) return TK_Normal;
  }
}

// A name field: length (1 to 4096, else the message), then the bytes, which must end in the one zero.
TK_Status ZTK_One_Material::ReadName(BStreamFileToolkit& tk, std::string& out, const char* what) {
  Internal_Data_Accumulator& acc = tk.Accumulator();
  // A length of 0 is refused below, so m_length == 0 can stand for "length not read yet". After a
  // pending read of the bytes, the next call finds the length in m_length and does not read it
  // again.
  if (m_length == 0) {
    std::uint32_t n = 0;
    if (acc.read(&n, 4) != TK_Normal) return TK_Pending;
    if (n == 0 || n > static_cast<std::uint32_t>(MaxNameLength)) return tk.Error(what);
    m_length = static_cast<int>(n);
    out.clear();
  }
  std::vector<char> bytes(static_cast<std::size_t>(m_length));
  if (acc.read(bytes.data(), m_length) != TK_Normal) return TK_Pending;
  m_length = 0;
  // The first zero must be the last byte. A field of 4 bytes holding "a", zero, "b", zero has a
  // strlen of 1, and 2 is not 4, so it is rejected and not silently cut to "a".
  if (bytes.back() != '\0' || std::strlen(bytes.data()) + 1 != bytes.size())
    return tk.Error("invalid name in ZTK_One_Material::read: not terminated");
  out = bytes.data();
  return TK_Normal;
}

// Feeds one piece of the embedded stream to the nested toolkit, with the material's segment open
// so that the contents land there. The segment is opened anew for each piece because Read may
// return to its caller between two of them. A pending status is normal here, as the embedded
// stream goes on in the next piece.
TK_Status ZTK_One_Material::ParseEmbedded(BStreamFileToolkit& tk, const char* data, int size) {
  if (!m_library) return TK_Normal;
  zv_detail::ZOpenKey container(m_library->m_containerKey);
  zv_detail::ZOpenKey segment(m_segmentKey);
  const TK_Status s = m_nested->ParseBuffer(data, size, 0);
  if (s == TK_Error || s == TK_Version) return tk.Error(("parse error in embedded zsf data for " + m_name).c_str());
  m_nestedStatus = s;
  return TK_Normal;
}

// Counterpart of Write with its own step numbers: a length and its bytes are one step here, and
// the opcode is not read. TK_Pending leaves the position in the members, and the next call resumes
// there. Embedded data goes into the material's segment while it is being read; the rest waits in
// the members for Execute.
TK_Status ZTK_One_Material::Read(BStreamFileToolkit& tk) {
  Internal_Data_Accumulator& acc = tk.Accumulator();
  TK_Status s = TK_Normal;
  for (;;) {
    switch (m_step) {
      case 0:
        if ((s = ReadName(tk, m_name, "invalid name length in ZTK_One_Material::read")) != TK_Normal) return s;
        // The name becomes a segment below the container and file names below the library's root.
        if (!zv_material::IsSafeName(m_name)) return tk.Error("invalid material name in ZTK_One_Material::read");
        break;
      case 1: {
        std::uint32_t f = 0;
        if (acc.read(&f, 4) != TK_Normal) return TK_Pending;
        m_flags = static_cast<int>(f);
        break;
      }
      case 2:
        if (m_flags & Instance) {
          if ((s = ReadName(tk, m_instance, "invalid instancee length in ZTK_One_Material::read")) != TK_Normal) return s;
          if (!zv_material::IsSafeName(m_instance))
            return tk.Error("invalid instance name in ZTK_One_Material::read");
        }
        break;
      case 3:
        if (m_flags & Tweaks) {
          std::int32_t t = 0;
          if (acc.read(&t, 4) != TK_Normal) return TK_Pending;
          // The count comes from the stream and is limited before it sizes the vector.
          if (t < 0 || t > MaxTweaks) return tk.Error("invalid tweak count in ZTK_One_Material::read");
          m_tweaks.assign(static_cast<std::size_t>(t), TweakEntry());
        }
        break;
      case 4:
        while ((m_flags & Tweaks) && m_tweakIndex < static_cast<int>(m_tweaks.size())) {
          TweakEntry& e = m_tweaks[static_cast<std::size_t>(m_tweakIndex)];
          if (m_tweakStep == 0) {
            if ((s = ReadName(tk, e.name, "invalid tweak name length in ZTK_One_Material::read")) != TK_Normal) return s;
            m_tweakStep = 1;
          }
          if (m_tweakStep == 1) {
            signed char n = 0;
            if (acc.read(&n, 1) != TK_Normal) return TK_Pending;
            // Execute passes at most four values to Tweak, and an entry without any would mean
            // nothing.
            if (n < 1 || n > 4) return tk.Error("invalid tweak value count in ZTK_One_Material::read");
            e.values.assign(static_cast<std::size_t>(n), 0.0f);
            m_tweakStep = 2;
          }
          if (acc.read(e.values.data(), static_cast<int>(e.values.size() * 4)) != TK_Normal) return TK_Pending;
          m_tweakStep = 0;
          ++m_tweakIndex;
        }
        break;
      case 5:
        if (m_flags & Embedded) {
          std::int32_t size = 0;
          if (acc.read(&size, 4) != TK_Normal) return TK_Pending;
          if (size < 0) return tk.Error("invalid embedded size in ZTK_One_Material::read");
          m_embeddedSize = size;
          m_embeddedDone = 0;
          if (m_library) {
            // The name was checked above, before it opens anything.
            m_nested.reset(new ZStreamFileToolkit);
            zv_detail::ZOpenKey container(m_library->m_containerKey);
            m_segmentKey = ZC_Create_Segment(m_name.c_str());
            // Contents left from an earlier load of the same name are removed before the first
            // embedded byte is parsed, so that old and new contents do not mix.
            ZC_Flush_Contents(m_name.c_str(), "everything");
          }
        }
        break;
      case 6:
        while ((m_flags & Embedded) && m_embeddedDone < m_embeddedSize) {
          char piece[kParsePiece];
          const int want = std::min(kParsePiece, m_embeddedSize - m_embeddedDone);
          // read_some may give fewer bytes than asked for. The count goes up by what arrived, and
          // without a library the bytes are still consumed, so that the next field is read from
          // its proper place.
          const int n = acc.read_some(piece, want);
          if (n <= 0) return TK_Pending;
          m_embeddedDone += n;
          if (m_nested && (s = ParseEmbedded(tk, piece, n)) != TK_Normal) return s;
        }
        if ((m_flags & Embedded) && m_library && !(m_flags & Environment)) {
          // An embedded material gets a style reference to the library's current environment
          // segment. An environment is left out, as it does not take its look from another one.
          zv_detail::ZOpenKey segment(m_segmentKey);
          ZC_Style_Segment_By_Key(m_library->m_currentEnvironmentKey);
        }
        m_nested.reset();
        break;
      case 7:
        if (m_flags & Heightfield) {
          if (acc.read(&m_heightfield, 4) != TK_Normal) return TK_Pending;
        }
        break;
      case -1:
      case 999:
        return TK_Normal;
      default:
        return tk.Error("internal error in ZTK_One_Material::Read");
    }
    m_step = m_step == 7 ? -1 : m_step + 1;
    if (m_step == -1) return TK_Normal;
  }
}

// Applies the record once Read has finished. The order matters: first the instance is tied to its
// base, then the name is registered and initialized, and only then are tweaks set, because they
// rewrite the shader of an initialized material. Last, a named style is defined in the container
// under the name of the segment.
TK_Status ZTK_One_Material::Execute(BStreamFileToolkit&) {
  ZMaterialLibrary* lib = m_library;
  if (!lib || m_name.empty()) return TK_Normal;
  if (lib->m_containerKey == -1) lib->Init();
  const char* name = m_name.c_str();
  if (m_flags & Instance) {
    bool exists;
    {
      zv_detail::ZOpenKey container(lib->m_containerKey);
      // An embedded instance already has its segment from Read and needs just a reference to its
      // base and a record naming it. Without a segment the base is cloned, and the clone gets the
      // wanted name.
      exists = ZC_QShow_Existence(name, "self") > 0;
    }
    if (exists) {
      if (lib->EnsureMaterialInitialized(m_instance.c_str())) {
        zv_detail::ZOpenKey container(lib->m_containerKey);
        const long base = ZC_Create_Segment(m_instance.c_str());
        zv_detail::ZOpenKey segment(ZC_Create_Segment(name));
        ZC_Style_Segment_By_Key(base);
      }
      if (!lib->IsValidMaterial(name)) {
        ZMaterialRecord* r = lib->m_materials->add(name);
        r->base = m_instance;
        r->hasBase = true;
        // The record was added behind the back of the material list, so the flag is cleared here,
        // as it is at the other add below.
        lib->m_hasMaterialList = false;
      }
    } else {
      char clone[4096] = "";
      if (lib->CloneMaterial(m_instance.c_str(), clone, sizeof clone)) lib->RenameMaterial(clone, name);
    }
  }
  if (m_flags & Environment) {
    // A name becomes known through a record only if the stream brought its data. Without embedded
    // data the library must already have it.
    if (!lib->IsValidEnvironment(name) && (m_flags & Embedded)) lib->m_environments->add(name);
    lib->SetEnvironment(name);
  } else {
    if (!lib->IsValidMaterial(name) && (m_flags & Embedded)) {
      lib->m_materials->add(name);
      lib->m_hasMaterialList = false;
    }
    lib->EnsureMaterialInitialized(name);
    for (const TweakEntry& e : m_tweaks) {
      int index = -1;
      char type[8] = "";
      // A tweak whose name this shader does not list is skipped, and the remaining ones still
      // apply.
      if (!lib->GetTweakableByName(name, e.name.c_str(), &index, type)) continue;
      float values[4] = {0, 0, 0, 0};
      for (std::size_t i = 0; i < e.values.size() && i < 4; ++i) values[i] = e.values[i];
      lib->Tweak(name, index, values);
    }
    if (m_flags & Heightfield) {
      zv_detail::ZOpenKey container(lib->m_containerKey);
      zv_detail::ZOpenKey segment(ZC_Create_Segment(name));
      float scale = m_heightfield;
      // The negated test also catches NaN, which fails every comparison. -0.2 and NaN become 0,
      // and 1.7 becomes 1. The bump image is made again after the scale is stored, with the
      // segment open.
      if (!(scale >= 0.0f)) scale = 0.0f;
      if (scale > 1.0f) scale = 1.0f;
      ZC_Set_User_Data(kHeightfieldScale, &scale, 4);
      ZMaterialLibrary::RegenerateBumpImage();
    }
  }
  zv_detail::ZOpenKey container(lib->m_containerKey);
  ZC_Define_Named_Style(name, name);
  return TK_Normal;
}

// ---- ZTK_Material_Composite ----------------------------------------------------------------------------

ZTK_Material_Composite::ZTK_Material_Composite(ZMaterialLibrary* library, long key) : m_key(key), m_library(library) {}
// A key of -1 leaves the choice of segment to Interpret, which then takes the key it is given.
ZTK_Material_Composite::ZTK_Material_Composite(ZMaterialLibrary* library) : m_key(-1), m_library(library) {}

TK_Status ZTK_Material_Composite::Clone(BStreamFileToolkit&, BBaseOpcodeHandler** handler) const {
  *handler = new ZTK_Material_Composite(m_library, m_key);
  return TK_Normal;
}

// Finds the materials referenced from a segment, serializes them through InitWrite and pushes the
// result as user data of this opcode. A scene without references writes no material data. The key
// given to the constructor takes precedence over the argument, and if both are -1 the search runs
// in whatever is open.
TK_Status ZTK_Material_Composite::Interpret(BStreamFileToolkit& tk, long key, int) {
  Reset();
  if (!m_library) return TK_Normal;
  const long where = m_key != -1 ? m_key : key;
  // The list is limited to 65535 characters and a zero. FindReferencedMaterials leaves out names
  // beyond that.
  std::vector<char> list(65536);
  bool found;
  if (where != -1) {
    zv_detail::ZOpenKey open(where);
    found = m_library->FindReferencedMaterials(where, list.data(), static_cast<int>(list.size()));
  } else {
    found = m_library->FindReferencedMaterials(where, list.data(), static_cast<int>(list.size()));
  }
  if (!found) return tk.Error("error reported from ZMaterialLibrary::FindReferencedMaterials");
  if (!list[0]) return TK_Normal;
  int size = 0;
  if (!m_library->InitWrite(list.data(), &size))
    return tk.Error("error reported from ZMaterialLibrary::ComputeSerializedSize");
  for (const auto& b : m_library->m_bufferList->buffers) {
    if (b->used <= 0) continue;
    const TK_Status s = PushUserData(b->data.data(), b->used, true);
    if (s != TK_Normal) return s;
  }
  return TK_Normal;
}

// Unpacks the user data block by block and feeds it to the library's reader, which executes the
// material records as they arrive. The inner stream is read with the version of the outer one. It
// must reach its terminator before the blocks run out.
TK_Status ZTK_Material_Composite::Execute(BStreamFileToolkit& tk) {
  if (!m_library) return TK_Normal;
  m_library->InitRead(tk.GetReadVersion());
  for (;;) {
    const char* data = nullptr;
    int size = 0;
    const TK_Status block = GetBlock(data, size);
    if (size == 0) {
      // ParseBuffer has not seen an end or an error here, so the half-used toolkit is deleted by
      // hand. Otherwise the next InitRead would continue with it.
      delete m_library->m_readToolkit;
      m_library->m_readToolkit = nullptr;
      return tk.Error("invalid material data");
    }
    if (block != TK_Normal && block != TK_Complete) return tk.Error("error reading material data");
    const int s = m_library->ParseBuffer(data, size);
    if (s == TK_Complete) return TK_Normal;
    if (s != TK_Normal && s != TK_Pending) return tk.Error("error parsing material data");
    if (block == TK_Complete) {
      // The blocks ended inside the material stream.
      delete m_library->m_readToolkit;
      m_library->m_readToolkit = nullptr;
      return tk.Error("error parsing material data");
    }
  }
}
