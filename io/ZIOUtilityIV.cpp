/*
 * Reads a text Inventor file into a segment and holds the list readers that the node classes
 * share. FileInputByKey sets up an undo and a reader, and ReadInventorFile turns away files it
 * cannot read, sets the default colours on the model and lets a root separator read the nodes. The
 * reader carries the state of the whole read: the token, the counts of supported and skipped
 * nodes, and the reason for a failure. The list readers turn index lists ended by -1 into lists of
 * faces that each start with their count.
 */
#include "io/ZIOUtilityIV.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/ZDB.h"
#include "foundation/detail/ZOpenSegment.h"
#include "io/ZIOManager.h"
#include "io/detail/ZIOBoundedCount.h"
#include "io/detail/ZIOFileName.h"
#include "io/detail/ZIOHexPixel.h"
#include "io/detail/ZIOIvGroups.h"
#include "io/detail/ZIOIvReader.h"
#include "io/detail/ZIOReadFailure.h"
#include "io/detail/ZIOReadUndo.h"
#include "zelvar/zc.h"

// The reader's files, by node family: this one has the handler, the list readers and the read of a
// whole file; the tokenizer and the node framework are in io/detail/ZIOIvReader.h.
namespace zv_io::iv {

// ---- list readers ----

bool ReadIndexValues(IvReader& r, std::vector<int>& out) {
  // A value without brackets counts as a list of one. The values are added to whatever out already
  // holds.
  if (!r.ReadToken()) return false;
  if (!r.Is("[")) {
    out.push_back(r.TokenInt());
    return true;
  }
  return r.ReadList<int>([&](int v) { PushListValue(out, v); });
}

// Turns indices with -1 after each face into counted faces: [0 1 2 -1 3 4 5 -1] is stored as 3 0 1
// 2 3 3 4 5 and adds 2 to faces. A value without brackets becomes a face of one index, and is also
// given in lone when the caller asks for it.
bool ReadFaceIndexList(IvReader& r, std::vector<int>& list, int& faces, int* lone,
                       std::vector<int>* dropped) {
  if (!r.ReadToken()) return false;
  if (!r.Is("[")) {
    const int v = r.TokenInt();
    if (lone) *lone = v;
    if (v == -1) {
      if (!lone && dropped) dropped->push_back(faces + int(dropped->size()));
      return true;
    }
    list.push_back(1);
    list.push_back(v);
    ++faces;
    return true;
  }
  size_t slot = list.size();
  // Holds the place of the open face's count, which is known only at its -1 or at the end of the
  // list.
  PushListValue(list, 0);
  const bool read = r.ReadList<int>([&](int v) {
    if (v != -1) {
      PushListValue(list, v);
      return;
    }
    if (list.size() - slot == 1) {
      // The place of the empty face among all faces of the file: with 2 faces kept and 1 dropped
      // before it, 3.
      if (dropped) dropped->push_back(faces + int(dropped->size()));
      return;
    }
    list[slot] = int(list.size() - slot - 1);
    ++faces;
    slot = list.size();
    PushListValue(list, 0);
  });
  if (!read) return false;
  // The last face may lack its -1 and is closed here. After a final -1 only the unused place for a
  // count is left, and it is taken off again.
  if (list.size() - slot > 1) {
    list[slot] = int(list.size() - slot - 1);
    ++faces;
  } else {
    list.pop_back();
  }
  return true;
}

// Reads a list that may well repeat faces, comparing as it goes so that an equal one needs no
// storage. With same true, list stays empty and faces stands for it; otherwise list holds what was
// read, in the form ReadFaceIndexList gives.
bool ReadFaceIndexListLike(IvReader& r, const std::vector<int>& faces, std::vector<int>& list, bool& same) {
  int unused = 0;
  same = false;
  if (!list.empty() || faces.empty()) return ReadFaceIndexList(r, list, unused);
  if (!r.ReadToken()) return false;
  if (!r.Is("[")) {
    const int v = r.TokenInt();
    list.push_back(v == -1 ? 0 : 1);
    if (v != -1) list.push_back(v);
    return true;
  }
  // While equal the list is faces[0, pos) with its open face's count (at slot) still to come.
  const int* const ref = faces.data();
  const size_t refSize = faces.size();
  size_t pos = 1, slot = 0;
  bool equal = true;
  auto diverge = [&] {
    equal = false;
    // After a match of all of faces, pos is one past its end, hence the min. With 4 entries
    // matched, slot is 4 and pos 5: the 4 are copied and a new count is started behind them.
    list.assign(ref, ref + std::min(pos, refSize));
    if (slot < list.size())
      list[slot] = 0;
    else
      list.push_back(0);
  };
  const bool read = r.ReadList<int>([&](int v) {
    if (equal) {
      if (v != -1 && pos < refSize && ref[pos] == v) {
        ++pos;
        return;
      }
      // An empty face is left out, as ReadFaceIndexList leaves it out of coordIndex.
      if (v == -1 && pos == slot + 1) return;
      // The index test above can run on into the next face's count when the numbers happen to
      // agree. Comparing the count here finds that the faces have different lengths.
      if (v == -1 && slot < refSize && ref[slot] == int(pos - slot - 1)) {
        slot = pos++;
        return;
      }
      diverge();
    }
    if (v != -1) {
      PushListValue(list, v);
      return;
    }
    if (list.size() - slot == 1) return;
    list[slot] = int(list.size() - slot - 1);
    slot = list.size();
    PushListValue(list, 0);
  });
  if (!read) return false;
  if (equal) {
    const size_t count = pos - slot - 1;
    // A count of 0 means that no face is open, so the equal part ends at slot. If faces has 8
    // entries and only its first face of 3 was repeated, slot is 4 and list gets those 4 entries.
    if (count == 0 || (slot < refSize && ref[slot] == int(count))) {
      const size_t size = count == 0 ? slot : pos;
      same = size == refSize;
      if (!same) list.assign(ref, ref + size);
      return true;
    }
    diverge();
  }
  if (list.size() - slot > 1)
    list[slot] = int(list.size() - slot - 1);
  else
    list.pop_back();
  return true;
}

bool VertexCountsFit(IvReader& r, const std::vector<int>& counts) {
  uint64_t total = 0;
  for (int c : counts) {
    if (c < 0) return r.Refuse("numVertices " + std::to_string(c) + " is below 0");
    // Each count takes one entry for itself besides its points, so 4 and 3 make 9; the message
    // takes the entries off again and tells of 7 points. The 64-bit sum keeps large counts from
    // wrapping.
    total += uint64_t(c) + 1;
  }
  if (!zv_io::CountFits(total, r.FileSize(), 1))
    return r.Refuse("numVertices take " + std::to_string(total - counts.size()) +
                    " points, more than the file holds");
  return true;
}

// Numbers the points in a row: counts 4 and 3 from first 10 add 4 10 11 12 13 3 14 15 16. Negative
// counts must have been refused before, as VertexCountsFit does, or the sum for the reserve is
// wrong.
void AppendVertexCounts(const std::vector<int>& counts, int first, std::vector<int>& list, int& faces) {
  size_t total = counts.size();
  for (int c : counts) total += size_t(c);
  list.reserve(list.size() + total);
  int next = first;
  for (int c : counts) {
    list.push_back(c);
    for (int k = 0; k < c; ++k) list.push_back(next++);
    ++faces;
  }
}

bool ReadVecList(IvReader& r, Floats& out, int width) {
  out.clear();
  if (!r.ReadToken()) return false;
  if (!r.Is("[")) {
    out.push_back(r.TokenFloat());
    for (int k = 1; k < width; ++k) {
      float v = 0;
      if (!r.ReadFloat(v)) return false;
      out.push_back(v);
    }
    return true;
  }
  if (!r.ReadList<float>([&](float v) { PushListValue(out, v); })) return false;
  // A last vector that is not complete is dropped: 11 floats of width 3 leave 9.
  out.resize(out.size() - out.size() % size_t(width));
  // Points, normals and texture coordinates outlive their node (a Separator carries them on, a DEF keeps
  // them for its uses): the room the list grew into beyond them goes back once it is read.
  if (out.capacity() - out.size() > out.size() / 4 + 1024) out.shrink_to_fit();
  return true;
}

bool IvDecodePixel(std::string_view token, int components, unsigned char rgba[4]) {
  if (components < 1 || components > 4) return false;
  zv_io::DecodeHexPixel(token.data(), token.data() + token.size(), components, rgba);
  return true;
}

bool IvReadPackedColors(IvReader& r, Floats& out) {
  out.clear();
  if (!r.ReadToken()) return false;
  const bool list = r.Is("[");
  for (;;) {
    if (list && (!r.ReadToken())) return false;
    if (list && r.Is("]")) break;
    unsigned char rgba[4];
    IvDecodePixel(r.Token(), 4, rgba);
    // The fourth component is decoded but not kept; a byte of 51 becomes 0.2.
    for (int k = 0; k < 3; ++k) out.push_back(rgba[k] / 255.0f);
    if (!list) break;
  }
  out.shrink_to_fit();
  return true;
}

namespace {

// Top-level nodes until the data ends; a failing node or bad data fails the read, and so does a file
// of which nothing is read.
bool ReadInventorFile(IvReader& r, long model) {
  if (!r.Open()) {
    r.Note("the file cannot be opened", false);
    return false;
  }
  if (r.Gzipped()) {
    r.Note(zv_io::kGzipReason, false);
    return false;
  }
  if (r.BinaryHeader()) {
    r.Note("a binary Inventor file: only the text form is read", false);
    return false;
  }
  r.root = model;
  r.budget->SetFileSize(r.FileSize());
  {
    // Open only while the defaults are set, so that they stand on the model before the first node
    // is read.
    zv_detail::ZOpenKey open(model);
    ZC_Set_Handedness("Right");
    // The format's default material, for shapes no Material reaches; the file's own at its top
    // level replace it.
    ZC_Set_Color_By_Value("geometry", "RGB", 0.8f, 0.8f, 0.8f);
    ZC_Set_Color("ambient = (R = 0.2 G = 0.2 B = 0.2)");
    ZC_Set_Color("faces = (specular = (R = 0 G = 0 B = 0))");
  }
  IvSeparator root(r, true);
  if (!root.ReadRoot(model)) return false;
  if (r.supported == 0 && !r.skipped.Empty()) {
    r.Note("nothing in it is read; passed over: " + r.skipped.Text(), false);
    return false;
  }
  return true;
}

}  // namespace

}  // namespace zv_io::iv

ZIOUtilityIV::ZIOUtilityIV() {
  ZInputHandler::SetInputOps(2);
}
ZIOUtilityIV::~ZIOUtilityIV() {}

void ZIOUtilityIV::RegisterInputHandlerTypes() {
  ZDB::GetZIOManager()->RegisterInputHandler("iv", this);
}

ZFileInputResult ZIOUtilityIV::FileInputByKey(const wchar_t* name, long key, ZInputHandlerOptions*) {
  if (!name) return InputBadFileName;
  if (key == -1) return InputFail;
  SetStartingInput(name);
  // Made before the reader touches the segment, and told to Keep only on success.
  zv_io::ReadUndo undo(key);
  const std::string path = zv_io::PathOf(name);
  zv_io::iv::IvReader reader(*this, path);
  const bool ok = zv_io::iv::ReadInventorFile(reader, key);
  SetFinishedInput();
  // A failed read with nothing supported is left out here; for a file of unsupported nodes alone,
  // the reason reported below already lists them.
  if (!reader.skipped.Empty() && (ok || reader.supported > 0))
    ReportInputInformation(reader.skipped.PassedOver(path).c_str());
  if (reader.emptyFaces > 0)
    ReportInputInformation((path + ": " + std::to_string(reader.emptyFaces) +
                            (reader.emptyFaces == 1 ? " empty face is" : " empty faces are") +
                            " left out (a -1 right after another in a coordIndex)")
                               .c_str());
  if (ok) {
    undo.Keep();
    return InputOK;
  }
  const std::string why = reader.why.empty() ? "the data cannot be read" : reader.why;
  ReportInputInformation(zv_io::ReadFailureAtByte("Inventor", path, why, reader.whyAt).c_str());
  return InputFail;
}
