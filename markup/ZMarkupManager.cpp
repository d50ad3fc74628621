#include "markup/ZMarkupManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <vector>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZSelectionSet.h"
#include "foundation/ZCamera.h"
#include "foundation/detail/ZLocaleSwitch.h"
#include "utility/ZSegmentPathGuard.h"
#include "utility/detail/ZFindKeys.h"
#include "utility/ZUserOptions.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"
#include "zelvar_stream/opcodes.h"
#include "zelvar_stream/toolkit.h"

ZMarkupManager::ZMarkupManager(ZBaseView* view)
    : m_pView(nullptr), m_CurrentLayerKey(-1), m_pLayerNames(nullptr), m_DefaultLayerKey(-1), m_MarkupKey(-1),
      m_LayersKey(-1), m_MarkupColor(1, 0, 0), m_MarkupWeight(4.0f), m_pCurrentLayerName(nullptr) {
  ReInit(view);
}

ZMarkupManager::~ZMarkupManager() {
  if (m_MarkupKey != -1 && ZC_Show_Existence_By_Key(m_MarkupKey, "self")) {
    char path[4096] = "";
    ZC_Show_Segment(m_MarkupKey, path);
    ZC_Flush_Contents(path, "everything");
  }
  std::free(m_pLayerNames);
  std::free(m_pCurrentLayerName);
}

void ZMarkupManager::ReInit(ZBaseView* view) {
  m_pView = view;
  m_MarkupColor = ZPoint(1, 0, 0);
  m_MarkupWeight = 4.0f;
  m_CurrentLayerKey = -1;
  m_DefaultLayerKey = -1;
  m_MarkupKey = m_LayersKey = -1;
  if (!view) return;
  ZC_Open_Segment_By_Key(view->GetOverwriteKey());
  m_MarkupKey = ZC_Open_Segment("markup");
  ZC_Set_Rendering_Options("no frame buffer effects");
  ZC_Set_Rendering_Options("simple shadow = off");
  ZC_Set_Rendering_Options("hidden line removal options = (render faces), no display lists");
  ZC_Set_Heuristics("exclude bounding");
  m_LayersKey = ZC_Open_Segment("layers");
  ZC_Set_Rendering_Options("depth range=(0.0,0.001)");
  ZC_Set_Visibility("cutting planes = off, faces = off, edges = on, lines = on, text = on, markers = on");
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Close_Segment();
}

bool ZMarkupManager::GetCamera(long key, ZCamera& camera) {
  if (key == -1 || !ZC_Show_Existence_By_Key(key, "self")) return false;
  ZC_Open_Segment_By_Key(key);
  ZUserOptions options;
  const char* value = options.Show_One_User_Option("Z_SET_CAMERA");
  ZC_Close_Segment();
  if (!options.IsValid() || !value || !*value) return false;
  ZCamera read;
  char projection[sizeof read.projection] = "";
  int fields;
  {
    zv_detail::ZLocaleSwitch cLocale;
    fields = std::sscanf(value, "%f %f %f %f %f %f %f %f %f %f %f %127s", &read.position.x, &read.position.y,
                         &read.position.z, &read.target.x, &read.target.y, &read.target.z, &read.up_vector.x,
                         &read.up_vector.y, &read.up_vector.z, &read.field_width, &read.field_height, projection);
  }
  // A scene's text that does not hold a whole camera leaves the caller's camera alone.
  if (fields != 12) return false;
  const bool valid = camera.valid;
  camera = read;
  camera.valid = valid;
  std::snprintf(camera.projection, sizeof camera.projection, "%s", projection);
  return true;
}

long ZMarkupManager::OpenLayer(long key, bool restoreCamera) {
  if (key == -1 || key == m_CurrentLayerKey) return m_CurrentLayerKey;
  DisableCurrentLayer(true);
  m_CurrentLayerKey = key;
  OpenLayerInternal(key, restoreCamera);
  return m_CurrentLayerKey;
}

void ZMarkupManager::OpenLayerInternal(long key, bool restoreCamera) {
  if (restoreCamera && m_pView) {
    // Cleared first, so the camera change below hides no layer.
    m_CurrentLayerKey = -1;
    ZCamera camera;
    if (GetCamera(key, camera)) {
      if (m_pView->GetSmoothTransition()) {
        ZCamera present;
        m_pView->GetCamera(&present);
        m_pView->SetCamera(present);
        ZC_Open_Segment_By_Key(m_pView->GetSceneKey());
        ZUtility::SmoothTransition(present, camera, m_pView);
        ZC_Close_Segment();
      } else {
        m_pView->SetCamera(camera);
      }
      m_pView->CameraPositionChanged(true, false);
    }
    m_CurrentLayerKey = key;
  }
  ZC_Open_Segment_By_Key(key);
  if (ZC_Show_Existence("visibility")) ZC_UnSet_Visibility();
  if (ZC_Show_Existence("rendering options = attribute lock")) ZC_UnSet_One_Rendering_Option("attribute lock");
  ZC_Close_Segment();
  if (m_pView) m_pView->Update();
}

namespace {

// Items below the open segment, the preview picture included.
int CountContents() {
  int count = 0;
  ZC_Begin_Contents_Search("...", "everything");
  char type[64];
  ZC_KEY key = -1;
  while (ZC_Find_Contents(type, &key)) ++count;
  ZC_End_Contents_Search();
  return count;
}

// True when the count changed since the last refresh; the new count is stored. The stored count is
// read back from a scene, so anything but a plain number counts as no count.
bool ContentsChanged() {
  long stored = -1;
  if (ZC_Show_Existence("user options = contents count")) {
    ZUserOptions options;
    const char* value = options.Show_One_User_Option("contents count");
    char* end = nullptr;
    const long n = value ? std::strtol(value, &end, 10) : -1;
    if (value && end != value) stored = n;
  }
  const int count = CountContents();
  if (stored == count) return false;
  char option[64];
  std::snprintf(option, sizeof option, "contents count = %d", count);
  ZC_Set_User_Options(option);
  return true;
}

}  // namespace

// Runs with the layer open.
void ZMarkupManager::UpdatePreviewImage() {
  if (!m_pView || !ContentsChanged()) return;
  const long layer = ZC_Create_Segment(".");
  ZCamera camera;
  if (!GetCamera(layer, camera)) return;
  ZCamera saved;
  m_pView->GetCamera(&saved);
  m_pView->SetCamera(camera);
  ZC_Open_Segment("preview image");
  ZC_Set_Visibility("images = off");
  long image = -1;
  ZC_Begin_Contents_Search(".", "images");
  char type[64];
  ZC_KEY key = -1;
  if (ZC_Find_Contents(type, &key)) image = key;
  ZC_End_Contents_Search();
  if (image == -1) image = ZC_Insert_Image(0, 0, 0, "rgba", 255, 255, nullptr);
  ZC_Close_Segment();
  if (image != -1) ZUtility::MakeViewSnapshot(m_pView, image);
  m_pView->SetCamera(saved);
  // Counted again so the stored count includes the picture and the next call sees no change.
  ContentsChanged();
}

void ZMarkupManager::DisableCurrentLayer(bool emitMessage) {
  if (m_CurrentLayerKey == -1) return;
  const long layer = m_CurrentLayerKey;
  // Cleared first: the preview's camera changes must not come back here.
  m_CurrentLayerKey = -1;
  if (ZC_Show_Existence_By_Key(layer, "self")) {
    ZC_Open_Segment_By_Key(layer);
    // Refreshed while it is still shown: a hidden layer, saved or sent, carries its picture.
    UpdatePreviewImage();
    ZC_Set_Visibility("everything = off");
    ZC_Set_Rendering_Options("attribute lock = (visibility)");
    ZC_Close_Segment();
    DeselectLayer(layer);
  }
  if (emitMessage) EmitDisableCurrentMarkupLayer();
}

// Hidden markup must not stay selected: the layer itself and every geometry item in it or below it
// (the layer's own items too, or a stroke drawn straight into it would stay selected unseen).
void ZMarkupManager::DeselectLayer(long layer) {
  ZSelectionSet* selection = m_pView ? m_pView->GetSelection() : nullptr;
  if (!selection) return;
  if (selection->IsSelected(layer)) selection->DeSelect(layer, false);
  std::vector<long> segments{layer};
  ZC_Open_Segment_By_Key(layer);
  ZC_Begin_Contents_Search("...", "segments");
  char type[64];
  ZC_KEY key = -1;
  while (ZC_Find_Contents(type, &key)) segments.push_back(key);
  ZC_End_Contents_Search();
  ZC_Close_Segment();
  for (long segment : segments) {
    std::vector<long> items;
    ZC_Open_Segment_By_Key(segment);
    ZC_Begin_Contents_Search(".", "geometry");
    while (ZC_Find_Contents(type, &key)) items.push_back(ZC_Show_Original_Key(key));
    ZC_End_Contents_Search();
    ZC_Close_Segment();
    for (long item : items)
      if (selection->IsSelected(item)) selection->DeSelect(item, false);
  }
}

void ZMarkupManager::EmitDisableCurrentMarkupLayer() {
  if (!m_pView || !m_pView->GetEmitMessageFunction()) return;
  static const char kMessage[] = "Z_DISABLE_CURRENT_MARKUP_LAYER";
  m_pView->GetEmitMessageFunction()(kMessage, 0, m_pView->GetEmitMessageFunctionUserData());
}

void ZMarkupManager::DisableCurrentMarkupLayerFromMessage(const char*, unsigned int) { DisableCurrentLayer(false); }


namespace {

// Message names, each followed by a blank and its data.
const char kInsertMessage[] = "Z_INSERT_MARKUP_LAYER_ZSF_DATA";
const char kSetLayerMessage[] = "Z_SET_MARKUP_LAYER";
// Longest layer name a peer may send (decoded bytes).
constexpr std::size_t kMaxPeerName = 4095;
constexpr int kChunkSize = 32768;

// A layer is one child of "layers": one component that passes the shared guard, and neither an
// anonymous segment's "@hex" form nor a wildcard or list.
bool IsLayerName(const char* name) {
  if (!ZSegmentPathGuard::IsSafeRelativeName(name) || std::strchr(name, '/') || name[0] == '@') return false;
  if (std::strlen(name) > 1024 || std::strpbrk(name, "*%,()=\\")) return false;
  return name[0] != ' ' && name[std::strlen(name) - 1] != ' ';
}

// Set while no layer transfer is under way: the first piece of a transfer replaces an older copy.
bool g_NewStream = true;

// The last component of a segment path, its quotes removed.
std::string LastComponent(const char* path) {
  std::string p(path ? path : "");
  if (p.empty()) return p;
  const char q = p.back();
  if (q == '\'' || q == '"' || q == '`') {
    const std::size_t open = p.rfind(q, p.size() - 2);
    if (open != std::string::npos && p.size() >= 2) return p.substr(open + 1, p.size() - open - 2);
  }
  const std::size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// The first blank-separated token of data, URI-decoded and terminated. False when the token has no
// blank after it (requireBlank), decodes badly, or is longer than a peer name may be; rest is the
// offset after the blank.
bool DecodePeerName(const char* data, unsigned int length, bool requireBlank, std::string& name,
                    unsigned int& rest) {
  if (!data) return false;
  unsigned int end = 0;
  while (end < length && data[end] != ' ' && data[end] != '\0') ++end;
  if (requireBlank && (end >= length || data[end] != ' ')) return false;
  const std::string token(data, end);
  // Every escape must be whole: the decoder stops at a broken one, which would cut the name.
  for (std::size_t i = 0; i < token.size(); ++i) {
    if (token[i] != '%') continue;
    auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    if (i + 2 >= token.size() || !hex(token[i + 1]) || !hex(token[i + 2])) return false;
  }
  // Decoding never makes a text longer.
  std::vector<char> decoded(token.size() + 1, '\0');
  int count = 0;
  ZUtility::URIdecode(token.c_str(), decoded.data(), static_cast<int>(token.size()), &count);
  if (count < 0 || static_cast<std::size_t>(count) > kMaxPeerName) return false;
  name.assign(decoded.data(), static_cast<std::size_t>(count));
  // A name with a NUL inside or a malformed escape (cut short) is not the name sent.
  if (name.size() != std::strlen(name.c_str())) return false;
  rest = end < length ? end + 1 : length;
  return true;
}

// The header record every stream opens with.
bool StartsStream(const char* bytes, unsigned int length) {
  if (length < 4 || static_cast<unsigned char>(bytes[0]) != TKE_Header) return false;
  const unsigned int n = length < 16 ? length : 16;
  for (unsigned int i = 1; i + 3 <= n; ++i)
    if (std::memcmp(bytes + i, "ZSF", 3) == 0) return true;
  return false;
}

void SendMessage(ZBaseView* view, const char* bytes, unsigned int length) {
  if (!view || !view->GetEmitMessageFunction()) return;
  view->GetEmitMessageFunction()(bytes, length, view->GetEmitMessageFunctionUserData());
}

}  // namespace

std::string ZMarkupManager::LayerName(long key) {
  if (key == -1 || !ZC_Show_Existence_By_Key(key, "self")) return std::string();
  char path[4096] = "";
  ZC_Show_Segment(key, path);
  return LastComponent(path);
}

bool ZMarkupManager::IsLayer(long key) const {
  if (key == -1 || m_LayersKey == -1 || !ZUtility::IsSegmentKey(key)) return false;
  ZC_KEY owner = -1;
  ZC_Show_Owner_Original_Key(key, &owner);
  return owner != -1 && owner == ZC_Show_Original_Key(m_LayersKey);
}

long ZMarkupManager::FindLayer(const char* name) {
  if (m_LayersKey == -1 || !IsLayerName(name)) return -1;
  long key = -1;
  ZC_Open_Segment_By_Key(m_LayersKey);
  if (ZC_QShow_Existence(name, "self")) key = ZC_Create_Segment(name);
  ZC_Close_Segment();
  return key;
}

char* ZMarkupManager::FindValidLayerName(char* buffer) {
  for (int i = 1;; ++i) {
    std::snprintf(buffer, 32, "l%d", i);
    if (FindLayer(buffer) == -1) return buffer;
  }
}

long ZMarkupManager::OpenLayer(const char* name, bool restoreCamera, bool emitMessage) {
  if (m_LayersKey == -1) return -1;
  const bool unnamed = !name || !*name;
  if (!unnamed && !IsLayerName(name)) return -1;
  const long existing = unnamed ? -1 : FindLayer(name);
  if (existing != -1) {
    OpenLayer(existing, restoreCamera);
  } else {
    DisableCurrentLayer(true);
    if (unnamed && m_DefaultLayerKey != -1 && ZC_Show_Existence_By_Key(m_DefaultLayerKey, "self")) {
      m_CurrentLayerKey = m_DefaultLayerKey;
      ZC_Open_Segment_By_Key(m_CurrentLayerKey);
      ZC_Flush_Contents(".", "everything");
    } else {
      char generated[32];
      const char* layerName = unnamed ? FindValidLayerName(generated) : name;
      ZC_Open_Segment_By_Key(m_LayersKey);
      m_CurrentLayerKey = ZC_Open_Segment(layerName);
      ZC_Close_Segment();
      ZC_Close_Segment();
      ZC_Open_Segment_By_Key(m_CurrentLayerKey);
    }
    SetupNewLayer();
    ZC_Close_Segment();
  }
  if (emitMessage) EmitSetMarkupLayer(unnamed ? "" : name);
  return m_CurrentLayerKey;
}

void ZMarkupManager::SetupNewLayer() {
  if (m_pView) {
    ZCamera camera;
    m_pView->GetCamera(&camera);
    char option[512];
    {
      zv_detail::ZLocaleSwitch cLocale;
      std::snprintf(option, sizeof option, "Z_SET_CAMERA = %f %f %f %f %f %f %f %f %f %f %f %s", camera.position.x,
                    camera.position.y, camera.position.z, camera.target.x, camera.target.y, camera.target.z,
                    camera.up_vector.x, camera.up_vector.y, camera.up_vector.z, camera.field_width,
                    camera.field_height, camera.projection[0] ? camera.projection : "perspective");
    }
    ZC_Set_User_Options(option);
  }
  // A reused default layer may carry the hidden state of an earlier use.
  if (ZC_Show_Existence("visibility")) ZC_UnSet_Visibility();
  if (ZC_Show_Existence("rendering options = attribute lock")) ZC_UnSet_One_Rendering_Option("attribute lock");
  ApplyWeightAndColor();
  UpdatePreviewImage();
}

// On the open layer.
void ZMarkupManager::ApplyWeightAndColor() {
  ZC_Set_Line_Weight(m_MarkupWeight);
  ZC_Set_Edge_Weight(m_MarkupWeight);
  ZC_Set_Color_By_Value("everything", "RGB", m_MarkupColor.x, m_MarkupColor.y, m_MarkupColor.z);
}

void ZMarkupManager::SetMarkupWeight(float weight) {
  m_MarkupWeight = weight;
  if (m_CurrentLayerKey == -1 || !ZC_Show_Existence_By_Key(m_CurrentLayerKey, "self")) return;
  ZC_Open_Segment_By_Key(m_CurrentLayerKey);
  ZC_Set_Line_Weight(weight);
  ZC_Set_Edge_Weight(weight);
  ZC_Close_Segment();
  if (m_pView) m_pView->Update();
}

void ZMarkupManager::SetMarkupColor(ZPoint color) {
  m_MarkupColor = color;
  if (m_CurrentLayerKey == -1 || !ZC_Show_Existence_By_Key(m_CurrentLayerKey, "self")) return;
  ZC_Open_Segment_By_Key(m_CurrentLayerKey);
  ZC_Set_Color_By_Value("everything", "RGB", color.x, color.y, color.z);
  ZC_Close_Segment();
  if (m_pView) m_pView->Update();
}

long ZMarkupManager::CopyLayer(long key, const char* name) {
  if (!IsLayer(key) || !IsLayerName(name)) return -1;
  const long target = FindLayer(name);
  // Copying a layer onto itself would delete the source first.
  if (target != -1 && ZC_Show_Original_Key(target) == ZC_Show_Original_Key(key)) return OpenLayer(key, true);
  DisableCurrentLayer(true);
  if (target != -1) DeleteLayer(target);
  const std::string source = LayerName(key);
  ZC_Open_Segment_By_Key(m_LayersKey);
  char sourcePath[4096] = "";
  ZC_Show_Segment(key, sourcePath);
  const long copy = ZC_Copy_Segment(sourcePath, name);
  ZC_Close_Segment();
  if (copy == -1) return -1;
  OpenLayer(copy, true);
  return copy;
}

long ZMarkupManager::RenameLayer(long key, const char* name) {
  const bool wasDefault = key != -1 && key == m_DefaultLayerKey;
  const long copy = CopyLayer(key, name);
  if (copy == -1 || ZC_Show_Original_Key(copy) == ZC_Show_Original_Key(key)) return copy;
  DeleteLayer(key);
  if (wasDefault) m_DefaultLayerKey = copy;
  return copy;
}

void ZMarkupManager::DeleteLayer(long key) {
  if (!IsLayer(key)) return;
  const long original = ZC_Show_Original_Key(key);
  if (m_CurrentLayerKey != -1 && ZC_Show_Original_Key(m_CurrentLayerKey) == original) m_CurrentLayerKey = -1;
  if (m_DefaultLayerKey != -1 && ZC_Show_Original_Key(m_DefaultLayerKey) == original) m_DefaultLayerKey = -1;
  ZC_Delete_By_Key(key);
}

void ZMarkupManager::DeleteLayer(const char* name) {
  const long key = FindLayer(name);
  if (key != -1) DeleteLayer(key);
}

const char* ZMarkupManager::GetLayerNames() {
  std::string names;
  if (m_LayersKey != -1 && ZC_Show_Existence_By_Key(m_LayersKey, "self")) {
    ZC_Open_Segment_By_Key(m_LayersKey);
    const std::vector<long> layers = zutility::FindKeys(".", "segments");
    ZC_Close_Segment();
    for (long layer : layers) names += LayerName(layer) + ";";
  }
  std::free(m_pLayerNames);
  m_pLayerNames = strdup(names.c_str());
  return m_pLayerNames;
}

const char* ZMarkupManager::GetCurrentLayerName() {
  std::free(m_pCurrentLayerName);
  m_pCurrentLayerName = nullptr;
  if (m_CurrentLayerKey == -1) return nullptr;
  m_pCurrentLayerName = strdup(LayerName(m_CurrentLayerKey).c_str());
  return m_pCurrentLayerName;
}

bool ZMarkupManager::GetPreviewImage(const char* name, int* width, int* height, int* bytesPerPixel,
                                     const unsigned char** pixels) {
  const long layer = FindLayer(name);
  if (layer == -1) return false;
  long image = -1;
  ZC_Open_Segment_By_Key(layer);
  if (ZC_QShow_Existence("preview image", "self")) {
    ZC_Open_Segment("preview image");
    const std::vector<long> images = zutility::FindKeys(".", "images");
    if (!images.empty()) image = images.front();
    ZC_Close_Segment();
  }
  ZC_Close_Segment();
  if (image == -1) return false;
  float x, y, z;
  char format[256] = "";
  int w = 0, h = 0;
  ZC_Show_Image_Size(image, &x, &y, &z, format, &w, &h);
  if (w <= 0 || h <= 0) return false;
  // The picture is kept as rgba whatever the stored format, so the caller's 4 bytes a pixel hold.
  if (std::strcmp(format, "rgba") != 0) return false;
  m_Preview.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0);
  ZC_Show_Partial_Image(image, 0, 0, w, h, m_Preview.data());
  if (width) *width = w;
  if (height) *height = h;
  if (bytesPerPixel) *bytesPerPixel = 4;
  if (pixels) *pixels = m_Preview.data();
  return true;
}

void ZMarkupManager::EmitMarkupSegment(long key) {
  if (!m_pView || !m_pView->GetModel() || key == -1 || !ZC_Show_Existence_By_Key(key, "self")) return;
  BStreamFileToolkit* tk = m_pView->GetModel()->GetStreamFileTK();
  if (!tk) return;
  const std::string name = LayerName(key);
  std::vector<char> encoded(name.size() * 3 + 1, '\0');
  ZUtility::URIencode(name.c_str(), static_cast<int>(name.size()), encoded.data(), static_cast<int>(encoded.size()));
  std::string prefix = std::string(kInsertMessage) + " " + encoded.data() + " ";
  // Room for the prefix, one piece and a terminator, even when a call produces nothing.
  std::vector<char> message(prefix.size() + kChunkSize + 32, '\0');
  std::memcpy(message.data(), prefix.data(), prefix.size());
  tk->Restart();
  for (;;) {
    int filled = 0;
    // Open only while generating: a peer replaying in this process works on its own open segments.
    ZC_Open_Segment_By_Key(key);
    const TK_Status status = tk->GenerateBuffer(message.data() + prefix.size(), kChunkSize, filled, ".");
    ZC_Close_Segment();
    if (status == TK_Error || filled < 0 || filled > kChunkSize) break;
    message[prefix.size() + filled] = '\0';
    SendMessage(m_pView, message.data(), static_cast<unsigned int>(prefix.size() + filled));
    if (status == TK_Complete) break;
  }
  tk->Restart();
}

void ZMarkupManager::AbandonTransfer() {
  if (m_pView && m_pView->GetModel() && m_pView->GetModel()->GetStreamFileTK()) {
    m_pView->GetModel()->GetStreamFileTK()->SetConfinedRoot(-1);
    m_pView->GetModel()->GetStreamFileTK()->Restart();
  }
  g_NewStream = true;
}

void ZMarkupManager::InsertMarkupSegmentFromMessage(const char* data, unsigned int length) {
  std::string name;
  unsigned int rest = 0;
  if (!DecodePeerName(data, length, true, name, rest)) return;
  if (!m_pView || !m_pView->GetModel() || !m_pView->GetModel()->GetStreamFileTK()) return;
  if (m_CurrentLayerKey == -1 || !ZC_Show_Existence_By_Key(m_CurrentLayerKey, "self")) {
    // A transfer that lost its layer is over: the next one starts afresh.
    if (!g_NewStream) AbandonTransfer();
    return;
  }
  if (!IsLayerName(name.c_str())) return;
  BStreamFileToolkit* tk = m_pView->GetModel()->GetStreamFileTK();
  // A piece that opens a stream starts a new transfer: one cut short before it is given up.
  if (!g_NewStream && StartsStream(data + rest, length - rest)) AbandonTransfer();
  ZC_Open_Segment_By_Key(m_CurrentLayerKey);
  if (g_NewStream) {
    g_NewStream = false;
    tk->Restart();
    if (ZC_QShow_Existence(name.c_str(), "self")) ZC_Delete_Segment(name.c_str());
  }
  const long child = ZC_Open_Segment(name.c_str());
  tk->SetConfinedRoot(child);
  const TK_Status status = tk->ParseBuffer(data + rest, static_cast<int>(length - rest), 0);
  tk->SetConfinedRoot(-1);
  ZC_Close_Segment();
  ZC_Close_Segment();
  if (status == TK_Complete) {
    tk->Restart();
    g_NewStream = true;
    m_pView->Update();
  } else if (status != TK_Normal) {
    AbandonTransfer();
  }
}

void ZMarkupManager::EmitSetMarkupLayer(const char* name) {
  const std::string text = name ? name : "";
  std::vector<char> encoded(text.size() * 3 + 1, '\0');
  ZUtility::URIencode(text.c_str(), static_cast<int>(text.size()), encoded.data(), static_cast<int>(encoded.size()));
  const std::string message = std::string(kSetLayerMessage) + " " + encoded.data();
  SendMessage(m_pView, message.c_str(), 0);
}

void ZMarkupManager::SetMarkupLayerFromMessage(const char* data, unsigned int length) {
  // A text message counts 0: its length is that of the text.
  if (data && length == 0) length = static_cast<unsigned int>(std::strlen(data));
  if (!data || length == 0) {
    OpenLayer("", true, false);
    return;
  }
  std::string name;
  unsigned int rest = 0;
  if (!DecodePeerName(data, length, false, name, rest)) return;
  if (!name.empty() && !IsLayerName(name.c_str())) return;
  OpenLayer(name.c_str(), true, false);
}
