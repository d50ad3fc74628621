// Collaboration messages of the view: what it sends through the host's emit-message function and the
// replays of what peers sent. Every replay reads peer input: it copies the data into a buffer of its
// own size, checks what it scanned, and changes nothing when the message does not parse.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "core/ZSelectionSet.h"
#include "core/ZSharedKey.h"
#include "foundation/Z_FORMAT_TEXT.h"
#include "foundation/detail/ZLocaleSwitch.h"
#include "foundation/detail/ZOpenSegment.h"
#include "markup/ZMarkupManager.h"
#include "utility/ZSegmentPathGuard.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"
#include "zelvar_stream/toolkit.h"

using zv_detail::ZOpenKey;

namespace {

// Size of the buffer GenerateBuffer fills in EmitSegment. Each filled piece goes out as a message
// of its own, so 20000 bytes of stream need at least three.
const int kPiece = 8192;

// The text of a message's arguments, terminated; false (the message is ignored) when it is longer
// than a peer may send.
bool copyText(const char* data, unsigned int length, std::string& out) {
  if (length > ZBaseView::MaxMessageText || (!data && length)) return false;
  out.assign(data ? data : "", length);
  // Cuts at the first zero byte. A sender that counts its terminator ("1 2" with length 4) would
  // otherwise leave a zero at the end, which restIsBlank does not take for a blank.
  out.resize(std::strlen(out.c_str()));  // what a text parser sees
  return true;
}

// Needed after the scans because %f also accepts "nan" and "inf", so a full count of scanned items
// does not prove usable numbers.
bool finite(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Only trailing blanks after what was scanned.
bool restIsBlank(const std::string& text, int at) {
  for (std::size_t i = static_cast<std::size_t>(at); i < text.size(); ++i)
    if (!isBlank(text[i])) return false;
  return true;
}

// 0 stands for "no key" when a lookup has no table, -1 for an unset key member. Other values are
// put to the graphics system, since a remembered key can outlive its object.
bool keyIsValid(long key) {
  if (key == 0 || key == -1) return false;
  char status[64] = "";
  ZC_Show_Key_Status(key, status);
  return std::strcmp(status, "invalid") != 0;
}

std::string keyType(long key) {
  char type[64] = "";
  ZC_Show_Key_Type(key, type);
  return type;
}

std::string ownName(long segment) {
  char path[4096] = "";
  ZC_Show_Segment(segment, path);
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// A segment name a peer may have the receiver parse into: the model segment ("nosegment" or "."), a
// new anonymous segment ("unnamed"), or a relative name below the model segment ("grp/part"), each
// component a plain name; nothing that climbs out, starts at the root or names a library.
bool acceptablePeerSegment(const std::string& name) {
  if (name == "nosegment" || name == "unnamed" || name == ".") return true;
  return !name.empty() && name.find_first_of("\\?\"'`") == std::string::npos &&
         ZSegmentPathGuard::IsSafeRelativeName(name.c_str());
}

// A font size as a peer may send it: a number and at most one unit word, nothing that could add
// another font option.
bool plainFontSize(const std::string& text) {
  std::size_t i = 0;
  auto blanks = [&] {
    while (i < text.size() && isBlank(text[i])) ++i;
  };
  blanks();
  const std::size_t digits = i;
  while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.')) ++i;
  if (i == digits) return false;
  blanks();
  while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) ++i;
  blanks();
  // Reaching the end is the test: "12 pt" is used up, while "12 pt, name=x" stops at the comma and
  // is refused.
  return i == text.size();
}

// Stream reads for a peer stay below the receiving model segment; includes and styles may also name
// the include and style libraries, but not another model's segment there.
struct PeerConfinement {
  // Confinement lasts as long as this object. The toolkit is the model's own and InsertZSFData
  // feeds it host data too, so the limits must be lifted after a peer's read. The toolkit is
  // borrowed and has to outlive the object.
  PeerConfinement(ZStreamFileToolkit* tk, long model) : m_tk(tk) {
    m_tk->SetConfinedRoot(model);
    m_tk->SetConfinedTargetFilter(&PeerConfinement::allowTarget, reinterpret_cast<void*>(model));
  }
  ~PeerConfinement() {
    m_tk->SetConfinedTargetFilter(nullptr, nullptr);
    m_tk->SetConfinedRoot(-1);
  }
  PeerConfinement(const PeerConfinement&) = delete;
  PeerConfinement& operator=(const PeerConfinement&) = delete;

  static bool allowTarget(const char* path, void* data) {
    const long model = static_cast<long>(reinterpret_cast<intptr_t>(data));
    if (ZSegmentPathGuard::IsBelow(path, model, false)) return true;
    const long libraries[] = {ZC_Create_Segment("?Include Library"), ZC_Create_Segment("?Style Library")};
    if (!ZSegmentPathGuard::IsBelowAny(path, libraries, 2, true)) return false;
    // Models live in the include library as "model_N": the receiver's own model only.
    char own[4096] = "";
    ZC_Show_Segment(model, own);
    const std::string prefix = "/include library/model_";
    std::string lower(path);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Compared in lower case: "/Include Library/Model_7/part" matches the prefix and goes on to
    // the refusal, "/include library/bolts" does not and is allowed.
    if (lower.compare(0, prefix.size(), prefix) != 0) return true;
    return false;  // below the receiver's model was accepted above
  }

  ZStreamFileToolkit* m_tk;
};

}  // namespace

// A table made earlier goes, once the model's toolkit no longer numbers into it.
void ZBaseView::StartSharedKey() {
  if (m_pSharedKey && m_pModel) m_pSharedKey->RemoveFromStreamToolkit(m_pModel->GetStreamFileTK());
  delete m_pSharedKey;
  m_pSharedKey = new ZSharedKey;
}

// The length limit is the one copyText applies on receipt, so a text that peers would ignore is
// reported instead of sent. The callback gets length 0 for terminated text; EmitZSFData passes a
// real count because its data may hold zero bytes.
void ZBaseView::emitMessageText(const char* text) {
  if (!m_EmitMessage || !text) return;
  if (std::strlen(text) > MaxMessageText) {
    ZDB::ReportError("collaboration message longer than 4095 bytes not sent", 1);
    return;
  }
  m_EmitMessage(text, 0, m_EmitMessageData);
}

// Call this before deleting the object: a deleted key fails keyIsValid and its idents would stay
// in the table. For a segment the table works on the open segment, hence ZOpenKey.
void ZBaseView::dropIdents(long key) {
  if (!m_pSharedKey || !keyIsValid(key)) return;
  if (keyType(key) == "segment") {
    ZOpenKey open(key);
    m_pSharedKey->DisAssociateKeysInSegment(nullptr);
  } else {
    m_pSharedKey->DisAssociateKey(key);
  }
}

// ---- stream data ----

void ZBaseView::InsertZSFData(const char* segment, const char* data, unsigned int length, bool emitMessage) {
  if (!segment || (!data && length)) return;
  if (emitMessage) EmitZSFData(segment, data, length);
  ZStreamFileToolkit* tk = m_pModel->GetStreamFileTK();
  ZOpenKey model(m_pModel->GetModelKey());
  // "nosegment" is a marker for the model segment itself, which is already open; other names are
  // opened relative to it and closed again after the parse.
  const bool named = std::strcmp(segment, "nosegment") != 0;
  if (named) ZC_Open_Segment(segment);
  if (tk && length) tk->ParseBuffer(data, static_cast<int>(length), 0);
  if (named) ZC_Close_Segment();
}

void ZBaseView::EmitZSFData(const char* segment, const char* data, unsigned int length) {
  if (!m_EmitMessage || !segment || (!data && length)) return;
  const std::size_t n = std::strlen(segment);
  // Percent-encoding makes at most three characters of one byte, plus the terminator: "a b" gets
  // room for 10 and uses 6 as "a%20b".
  std::vector<char> encoded(3 * n + 1);
  ZUtility::URIencode(segment, static_cast<int>(n), encoded.data(), static_cast<int>(encoded.size()));
  std::string message = "Z_INSERT_ZSF_DATA ";
  message += encoded.data();
  // Exactly one blank: the receiver takes the name up to the first blank, skips that one byte and
  // treats the rest as stream, even when the stream itself begins with a blank.
  message += ' ';
  if (length) message.append(data, length);
  m_EmitMessage(message.data(), static_cast<unsigned int>(message.size()), m_EmitMessageData);
}

void ZBaseView::EmitSegment(long key, bool contentsOnly) {
  ZStreamFileToolkit* tk = m_pModel ? m_pModel->GetStreamFileTK() : nullptr;
  if (m_pSharedKey && tk && keyIsValid(key) && keyType(key) == "segment") {
    tk->Restart();
    m_pSharedKey->SetupStreamToolkit(tk);
    std::vector<char> buffer(kPiece);
    std::string name;
    long open = key;
    // For a whole segment the owner is opened and the segment is passed by name: for "/model/part"
    // that is "/model" and "part". For contents only, the segment itself is opened and no name is
    // passed.
    if (!contentsOnly) {
      name = ownName(key);
      ZC_Show_Owner_By_Key(key, &open);
    }
    ZOpenKey segment(open);
    TK_Status status;
    // TK_Pending means the buffer is full and more follows, so the loop sends that piece and asks
    // again. Pieces are addressed to ".", the receiver's model segment, and must arrive in order
    // because its toolkit keeps its state between them.
    do {
      int count = 0;
      status = tk->GenerateBuffer(buffer.data(), kPiece, count, contentsOnly ? nullptr : name.c_str());
      if (status != TK_Error && count > 0) EmitZSFData(".", buffer.data(), static_cast<unsigned int>(count));
    } while (status == TK_Pending);
    if (status == TK_Error) tk->Restart();
  }
  CameraPositionChanged(true, false);
}

// Reads the first word as an encoded segment name and feeds the rest to the model's toolkit. A
// long stream may take several messages: the toolkit's state is kept while ParseBuffer returns
// TK_Normal.
void ZBaseView::InsertZSFDataFromMessage(const char* data, unsigned int length) {
  if (!data || !length || !m_pModel || !m_pModel->GetStreamFileTK()) return;
  // The encoded name: the first word, within the data.
  unsigned int begin = 0;
  while (begin < length && isBlank(data[begin])) ++begin;
  unsigned int end = begin;
  while (end < length && data[end] && !isBlank(data[end])) ++end;
  if (end == begin || end - begin > MaxMessageText) return;
  const std::string word(data + begin, end - begin);
  // Decoding never lengthens a name, so a buffer as long as the word is enough; decoded receives
  // the real size.
  std::string name(word.size(), '\0');
  int decoded = 0;
  ZUtility::URIdecode(word.c_str(), &name[0], static_cast<int>(name.size()), &decoded);
  name.resize(static_cast<std::size_t>(decoded));
  // "a%00b" decodes to a name with a zero inside. The checks would see all of it but C functions
  // only "a", so it is refused first.
  if (name.find('\0') != std::string::npos || !acceptablePeerSegment(name)) return;
  // The stream begins after the name's one blank; a name that ends the data brings none.
  const unsigned int start = end < length ? end + 1 : length;

  ZStreamFileToolkit* tk = m_pModel->GetStreamFileTK();
  const long modelKey = m_pModel->GetModelKey();
  TK_Status status = TK_Normal;
  {
    ZOpenKey model(modelKey);
    const bool own = name == "nosegment" || name == ".";
    if (name == "unnamed") {
      const long anonymous = ZC_Open_Segment("");
      if (m_pSharedKey) m_pSharedKey->TakeIdent(anonymous);
    } else if (!own) {
      ZC_Open_Segment(name.c_str());
    }
    if (start < length) {
      PeerConfinement confined(tk, modelKey);
      status = tk->ParseBuffer(data + start, static_cast<int>(length - start), 0);
    }
    if (!own) ZC_Close_Segment();
  }
  // TK_Complete ends the stream. The model segment's user value then tells the geometry kind: 1, 2
  // and 3 each switch on one flag, another value leaves the flags alone, and no user value clears
  // all three.
  if (status == TK_Complete) {
    tk->Restart();
    ZOpenKey model(modelKey);
    if (ZC_Show_Existence("user value") > 0) {
      long value = 0;
      ZC_Show_User_Value(&value);
      if (value == 1) m_pModel->SetBRepGeometry(true);
      if (value == 2) m_pModel->SetFEAGeometry(true);
      if (value == 3) m_pModel->SetVectorGeometry(true);
    } else {
      m_pModel->SetBRepGeometry(false);
      m_pModel->SetFEAGeometry(false);
      m_pModel->SetVectorGeometry(false);
    }
  } else if (status != TK_Normal) {
    tk->Restart();  // a refused stream must not keep the next one from being read
  }
  Update();
}

// ---- camera and attributes ----

void ZBaseView::SetCameraFromMessage(const char* data, unsigned int length) {
  std::string text;
  if (!copyText(data, length, text)) return;
  float v[11];
  char projection[128] = "";
  int smooth = 0, wordEnd = 0, end = 0;
  int scanned;
  {
    // %f follows the locale's decimal sign: with a comma, "1.5" would be read as 1 and the scan
    // would fail at the point.
    zv_detail::ZLocaleSwitch locale;
    // Eleven numbers, the projection word and the flag make 13, as %n is not counted. The word is
    // limited to 127 characters to fit its buffer. The layout is the one CameraPositionChanged
    // writes.
    scanned = std::sscanf(text.c_str(), "%f %f %f %f %f %f %f %f %f %f %f %127s%n %d%n", &v[0], &v[1], &v[2], &v[3],
                          &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], projection, &wordEnd, &smooth, &end);
  }
  // A projection word cut at the width would leave its tail to be read as the flag.
  if (scanned != 13 || !isBlank(text[static_cast<std::size_t>(wordEnd)]) || !restIsBlank(text, end) || !finite(v, 11))
    return;
  ZPoint position(v[0], v[1], v[2]), target(v[3], v[4], v[5]), up(v[6], v[7], v[8]);
  {
    ZOpenKey scene(m_SceneKey);
    if (smooth) {
      ZCamera old;  // its projection stays
      GetCamera(&old);
      ZUtility::SmoothTransition(old.position, old.target, old.up_vector, old.field_width, old.field_height, position,
                                 target, up, v[9], v[10], this);
    } else {
      ZC_Set_Camera(&position.x, &target.x, &up.x, v[9], v[10], projection);
    }
  }
  // Passing false keeps the replay from sending the camera back to the peers.
  CameraPositionChanged(false, false);
  Update();
}

void ZBaseView::SetWindowColorFromMessage(const char* data, unsigned int length) {
  std::string text;
  if (!copyText(data, length, text)) return;
  float c[6];
  int percentage = 0, end = 0;
  int scanned;
  {
    zv_detail::ZLocaleSwitch locale;
    scanned = std::sscanf(text.c_str(), "%f %f %f %f %f %f %d%n", &c[0], &c[1], &c[2], &c[3], &c[4], &c[5],
                          &percentage, &end);
  }
  // "0 0 0 1 1 1 1.5" scans seven items, but %d stops after 1 and the leftover ".5" fails
  // restIsBlank.
  if (scanned != 7 || !restIsBlank(text, end) || !finite(c, 6)) return;
  SetWindowColorRange(ZPoint(c[0], c[1], c[2]), ZPoint(c[3], c[4], c[5]), percentage, false);
  Update();
}

void ZBaseView::SetHandednessFromMessage(const char* data, unsigned int length) {
  std::string text;
  if (!copyText(data, length, text)) return;
  char word[8] = "";
  int end = 0;
  if (std::sscanf(text.c_str(), "%7s%n", word, &end) != 1 || !restIsBlank(text, end)) return;
  if (std::strcmp(word, "left") == 0)
    SetHandedness(0, false);
  else if (std::strcmp(word, "right") == 0)
    SetHandedness(1, false);
}

void ZBaseView::SetFontSizeFromMessage(const char* data, unsigned int length) {
  std::string text;
  if (!copyText(data, length, text) || !plainFontSize(text)) return;
  SetFontSize(text.c_str(), false);
}

// ---- selection and objects ----

void ZBaseView::EmitSelectMessage(long key, bool select) {
  if (!m_EmitMessage || !m_pSharedKey) return;
  // An ident of 0 means the key is not in the table; peers could not resolve it, so nothing is
  // sent.
  const long ident = m_pSharedKey->GetIdentFromKey(key);
  if (ident) emitMessageText(Z_FORMAT_TEXT("Z_SELECT_ENTITY %d %ld", select ? 1 : 0, ident).text());
}

void ZBaseView::SelectFromMessage(const char* data, unsigned int length) {
  std::string text;
  if (!copyText(data, length, text)) return;
  int select = 0;
  long ident = 0;
  std::sscanf(text.c_str(), "%d %ld", &select, &ident);
  const long key = m_pSharedKey ? m_pSharedKey->GetKeyFromIdent(ident) : 0;
  if (m_pSelection && keyIsValid(key)) {
    if (select)
      m_pSelection->Select(key, 0, nullptr, false);
    else
      m_pSelection->DeSelect(key, 0, nullptr, false);
  }
  SetGeometryChanged();
  Update();
}

void ZBaseView::DeSelectAllFromMessage(const char*, unsigned int) {
  if (m_pSelection) m_pSelection->DeSelectAll();
  SetGeometryChanged();
  Update();
}

void ZBaseView::DeleteSelectionListFromMessage(const char*, unsigned int) {
  DeleteSelectionList(false);
  Update();
}

void ZBaseView::DeleteSelectionList(bool emitMessage) {
  if (emitMessage) EmitDeleteSelectionListMessage();
  if (!m_pSelection) return;
  if (m_pSharedKey) {
    // The keys are copied and their idents dropped before DeleteSelection, because dropIdents
    // needs live keys.
    std::vector<long> keys;
    for (int i = 0; i < m_pSelection->GetSize(); ++i) keys.push_back(m_pSelection->GetAt(i));
    for (long key : keys) dropIdents(key);
  }
  m_pSelection->DeleteSelection(false);
  SetShadowRegenerationMode(true);
  if (m_CuttingPlanesKey != -1) {
    bool found = false;
    {
      ZOpenKey planes(m_CuttingPlanesKey);
      // "..." searches the segment and everything below it. One hit is enough; when the last
      // cutting plane went with the selection, the view's flag is cleared.
      ZC_Begin_Contents_Search("...", "cutting planes");
      char type[64];
      ZC_KEY key = -1;
      found = ZC_Find_Contents(type, &key) != 0;
      ZC_End_Contents_Search();
    }
    if (!found) SetCuttingPlanesExist(false);
  }
  SetGeometryChanged();
  Update();
}

// Only tells peers and forgets the ident; the object is not deleted here. Call it while the key is
// still live, since dropIdents skips a dead one.
void ZBaseView::EmitDeleteByKeyMessage(long key) {
  if (!m_EmitMessage || !m_pSharedKey) return;
  const long ident = m_pSharedKey->GetIdentFromKey(key);
  if (!ident) return;
  emitMessageText(Z_FORMAT_TEXT("Z_DELETE_BY_KEY %ld", ident).text());
  dropIdents(key);
}

void ZBaseView::DeleteByKeyFromMessage(const char* data, unsigned int length) {
  std::string text;
  if (!copyText(data, length, text)) return;
  long ident = 0;
  int end = 0;
  if (std::sscanf(text.c_str(), "%ld%n", &ident, &end) == 1 && restIsBlank(text, end) && m_pSharedKey) {
    const long key = m_pSharedKey->GetKeyFromIdent(ident);
    if (keyIsValid(key)) {
      dropIdents(key);
      ZC_Delete_By_Key(key);
    }
  }
  Update();
}

void ZBaseView::EmitSetModellingMatrixMessage(long key) {
  if (!m_EmitMessage || !m_pSharedKey) return;
  const long ident = m_pSharedKey->GetIdentFromKey(key);
  if (!ident || !keyIsValid(key) || keyType(key) != "segment") return;
  // The identity is sent when the segment has no matrix of its own, so peers still receive sixteen
  // numbers.
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  {
    ZOpenKey segment(key);
    if (ZC_Show_Existence("modelling matrix") > 0) ZC_Show_Modelling_Matrix(m);
  }
  Z_FORMAT_TEXT message("Z_SET_MODELLING_MATRIX %ld", ident);
  for (float f : m) message.append(" %f", static_cast<double>(f));
  emitMessageText(message.text());
}

void ZBaseView::EmitSetModellingMatrixMessage() {
  if (!m_EmitMessage || !m_pSelection) return;
  for (int i = 0; i < m_pSelection->GetSize(); ++i) {
    long key = m_pSelection->GetAt(i);
    if (keyIsValid(key) && keyType(key) == "segment" && ownName(key) == "cutting grids") {
      long owner = -1;
      ZC_Show_Owner_By_Key(key, &owner);
      key = owner;
    }
    EmitSetModellingMatrixMessage(key);
  }
}

void ZBaseView::SetModellingMatrixFromMessage(const char* data, unsigned int length) {
  std::string text;
  if (!copyText(data, length, text)) return;
  long ident = 0;
  float m[16];
  int end = 0, scanned;
  {
    zv_detail::ZLocaleSwitch locale;
    scanned = std::sscanf(text.c_str(), "%ld %f %f %f %f %f %f %f %f %f %f %f %f %f %f %f %f%n", &ident, &m[0], &m[1],
                          &m[2], &m[3], &m[4], &m[5], &m[6], &m[7], &m[8], &m[9], &m[10], &m[11], &m[12], &m[13],
                          &m[14], &m[15], &end);
  }
  if (scanned != 17 || !restIsBlank(text, end) || !finite(m, 16)) return;
  const long key = m_pSharedKey ? m_pSharedKey->GetKeyFromIdent(ident) : 0;
  if (keyIsValid(key) && keyType(key) == "segment") {
    ZOpenKey segment(key);
    ZC_Set_Modelling_Matrix(m);
  }
  Update();
}

// ---- whole view ----

void ZBaseView::EmitFlushMessage() { emitMessageText("Z_FLUSH_BASE_VIEW"); }

// Sends the deletion first and the flush message second, then runs the handler written for peers
// on its own view.
void ZBaseView::Flush(bool emitMessage) {
  DeleteSelectionList(emitMessage);
  if (emitMessage) EmitFlushMessage();
  FlushFromMessage(nullptr, 0);
}

void ZBaseView::FlushFromMessage(const char*, unsigned int) {
  m_pModel->Flush();
  if (ZStreamFileToolkit* tk = m_pModel->GetStreamFileTK()) tk->Restart();
  // The keys in the table point at content just flushed, so the table is emptied with it.
  if (m_pSharedKey) m_pSharedKey->Reset();
  {
    ZOpenKey scene(m_SceneKey);
    ZC_Flush_Contents(".", "geometry");
  }
  delete m_pMarkupManager;
  m_pMarkupManager = nullptr;
  if (m_ConstructionKey != -1) {
    ZOpenKey construction(m_ConstructionKey);
    ZC_Flush_Contents(".", "geometry");
  }
  if (m_CuttingPlanesKey != -1) {
    ZOpenKey planes(m_CuttingPlanesKey);
    ZC_Flush_Contents(".", "geometry, segment");
    SetCuttingPlanesExist(false);
  }
  if (m_CuttingPlaneGeomKey != -1) {
    ZOpenKey geometry(m_CuttingPlaneGeomKey);
    ZC_Flush_Contents(".", "geometry");
  }
  // Lets fitFromFront choose the front again on the next fit, provided neither the scene nor the
  // view has its own camera.
  m_bInitialCameraSet = false;
  Update();
}
