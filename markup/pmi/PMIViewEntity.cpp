/*
 * Stores a PMI view in a scene segment and reads it back: its camera, its name, the entities it
 * refers to and its frame. The object itself holds only the segment key, so copies of a view
 * address the same segment, and the methods that touch the segment open it first and do nothing to
 * it when the key names none. The camera setters all end in StoreCamera, which packs a fixed byte
 * record into user data; the getters all go through the ZCamera overload, which unpacks and checks
 * it. Associated entities are kept as includes of their segments, not as copies.
 */
#include "markup/pmi/PMIViewEntity.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/Z_UTF16.h"
#include "foundation/Z_UTF8.h"
#include "markup/pmi/detail/PMISegment.h"
#include "markup/pmi/detail/PMIText.h"
#include "utility/detail/ZFindKeys.h"
#include "zelvar/zc.h"

namespace PMI {

namespace {

// Field offsets of the camera record.
enum : size_t {
  // One flag byte; bytes 1 to 3 stay zero so that the floats start at offset 4. Each point takes
  // 12 bytes (4, 16, 28, then 40), and the projection text fills the record from 48. Moving an
  // offset makes records already stored unreadable.
  kValid = 0,
  kPosition = 4,
  kTarget = 16,
  kUp = 28,
  kWidth = 40,
  kHeight = 44,
  kProjection = 48,
};

// Writes the least significant byte first by shifting, so the record is the same on any byte
// order. 1.0f has the bits 0x3F800000 and is stored as 00 00 80 3F.
void PutFloat(unsigned char* at, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(bits >> (8 * i));
}

// Inverse of PutFloat. The bits go through memcpy because reading a float through an integer
// pointer would break the aliasing rules, and the address need not be aligned.
float GetFloat(const unsigned char* at) {
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(at[i]) << (8 * i);
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

void PutPoint(unsigned char* at, float x, float y, float z) {
  PutFloat(at, x), PutFloat(at + 4, y), PutFloat(at + 8, z);
}

ZPoint GetPoint(const unsigned char* at) { return ZPoint(GetFloat(at), GetFloat(at + 4), GetFloat(at + 8)); }

void StoreCamera(long key, const float* position, const float* target, const float* up, float width, float height,
                 const char* projection) {
  detail::OpenEntity view(key);
  if (!view.ok()) return;
  // Zeroed first, so the padding and the unused tail of the projection field are defined bytes;
  // the zeros also end a projection shorter than its field.
  unsigned char record[ViewEntity::CameraRecordSize] = {};
  record[kValid] = 1;
  const float zero[3] = {0, 0, 0};
  // A null vector is stored as the origin instead of refusing the camera, so a caller of the float
  // overload may leave out any of the three.
  if (!position) position = zero;
  if (!target) target = zero;
  if (!up) up = zero;
  PutPoint(record + kPosition, position[0], position[1], position[2]);
  PutPoint(record + kTarget, target[0], target[1], target[2]);
  PutPoint(record + kUp, up[0], up[1], up[2]);
  PutFloat(record + kWidth, width);
  PutFloat(record + kHeight, height);
  // The record's format: up to 128 characters, unterminated when full.
  if (projection) std::memcpy(record + kProjection, projection, strnlen(projection, ViewEntity::ProjectionFieldSize));
  ZC_Set_User_Data(ViewEntity::CameraDataIndex, record, sizeof record);
}

// Copies the projection field into a caller's buffer of ProjectionFieldSize bytes: at most 127
// characters and a terminator, whatever the record holds.
void CopyProjection(char* out, const char* field) {
  // The record's field may fill all its bytes without a terminator, so the scan is bounded and one
  // byte of the output is kept for the terminator.
  const size_t n = strnlen(field, ViewEntity::ProjectionFieldSize - 1);
  std::memcpy(out, field, n);
  out[n] = '\0';
}

}  // namespace

struct ViewEntity::Impl {
  // -1 names no segment: a default-constructed view reads as empty and ignores writes.
  long key = -1;
};

ViewEntity::ViewEntity() : m_pImpl(new Impl) {}
ViewEntity::ViewEntity(long key) : m_pImpl(new Impl) {
  // The key is normalised before it is kept, so one outside the bindable range becomes -1 here and
  // later calls need no range check of their own.
  m_pImpl->key = detail::BindableKey(key);
  detail::OpenEntity view(m_pImpl->key);
  // Marks the segment as a view, through the same option that GetAssociatedEntities reads to tell
  // entity kinds apart.
  if (view.ok()) ZC_Set_User_Options("pmi_type = view");
}
ViewEntity::ViewEntity(const ViewEntity& other) : m_pImpl(new Impl(*other.m_pImpl)) {}
ViewEntity::~ViewEntity() { delete m_pImpl; }
void ViewEntity::Set(const ViewEntity& other) { m_pImpl->key = other.m_pImpl->key; }
ViewEntity& ViewEntity::operator=(const ViewEntity& other) {
  Set(other);
  return *this;
}

long ViewEntity::GetSegmentKey() const { return m_pImpl->key; }

void ViewEntity::SetCamera(const ZCamera& camera) {
  // An invalid camera is ignored and the stored one stays; there is no way to erase a camera
  // through this method.
  if (!camera.valid) return;
  const float p[3] = {camera.position.x, camera.position.y, camera.position.z};
  const float t[3] = {camera.target.x, camera.target.y, camera.target.z};
  const float u[3] = {camera.up_vector.x, camera.up_vector.y, camera.up_vector.z};
  StoreCamera(m_pImpl->key, p, t, u, camera.field_width, camera.field_height, camera.projection);
}

void ViewEntity::SetCamera(const ZPoint& position, const ZPoint& target, const ZPoint& up, float width, float height,
                           const char* projection) {
  const float p[3] = {position.x, position.y, position.z};
  const float t[3] = {target.x, target.y, target.z};
  const float u[3] = {up.x, up.y, up.z};
  StoreCamera(m_pImpl->key, p, t, u, width, height, projection);
}

void ViewEntity::SetCamera(const float* position, const float* target, const float* up, float width, float height,
                           const char* projection) {
  StoreCamera(m_pImpl->key, position, target, up, width, height, projection);
}

bool ViewEntity::GetCamera(ZCamera& camera) const {
  // Invalidated before anything can fail, so on a false return the caller does not keep an earlier
  // camera.
  camera.InvalidateCamera();
  detail::OpenEntity view(m_pImpl->key);
  if (!view.ok()) return false;
  // With no buffer the call reports the size negated. Zero or a positive return therefore gives a
  // value below the record size and is refused.
  const long stored = -ZC_Show_One_User_Data(CameraDataIndex, nullptr, 0);
  // A shorter record (from a file) is no camera: nothing past its end is read.
  if (stored < CameraRecordSize) return false;
  unsigned char record[CameraRecordSize] = {};
  ZC_Show_One_User_Data(CameraDataIndex, record, sizeof record);
  if (record[kValid] == 0) return false;
  camera.valid = true;
  camera.position = GetPoint(record + kPosition);
  camera.target = GetPoint(record + kTarget);
  camera.up_vector = GetPoint(record + kUp);
  camera.field_width = GetFloat(record + kWidth);
  camera.field_height = GetFloat(record + kHeight);
  CopyProjection(camera.projection, reinterpret_cast<const char*>(record + kProjection));
  return true;
}

bool ViewEntity::GetCamera(ZPoint& position, ZPoint& target, ZPoint& up, float& width, float& height,
                           char* projection) const {
  // Outputs are reset first, so a false return leaves default points, zero sizes and an empty
  // projection.
  position = target = up = ZPoint();
  width = height = 0;
  if (projection) projection[0] = '\0';
  ZCamera camera;
  if (!GetCamera(camera)) return false;
  position = camera.position, target = camera.target, up = camera.up_vector;
  width = camera.field_width, height = camera.field_height;
  // The caller's buffer must hold ProjectionFieldSize bytes, because its length cannot be checked
  // here.
  if (projection) CopyProjection(projection, camera.projection);
  return true;
}

bool ViewEntity::GetCamera(float* position, float* target, float* up, float& width, float& height,
                           char* projection) const {
  ZPoint p, t, u;
  // On failure the points still hold their defaults and are copied out all the same, so the arrays
  // are written either way; null arrays are skipped.
  const bool valid = GetCamera(p, t, u, width, height, projection);
  if (position) position[0] = p.x, position[1] = p.y, position[2] = p.z;
  if (target) target[0] = t.x, target[1] = t.y, target[2] = t.z;
  if (up) up[0] = u.x, up[1] = u.y, up[2] = u.z;
  return valid;
}

void ViewEntity::SetName(const String& name) {
  detail::OpenEntity view(m_pImpl->key);
  if (!view.ok()) return;
  const Z_UTF8 utf8(StringAccess::Units(name).text());
  const char* text = utf8.text() ? utf8.text() : "";
  // The terminator is stored too, so an empty name is one zero byte rather than no data. "Top"
  // takes 4 bytes.
  ZC_Set_User_Data(NameDataIndex, text, static_cast<long>(std::strlen(text)) + 1);
}

void ViewEntity::GetName(String& name) const {
  // Cleared before the segment is opened, so an unbound view or a missing name yields an empty
  // string.
  name = String();
  detail::OpenEntity view(m_pImpl->key);
  if (!view.ok()) return;
  const long stored = -ZC_Show_One_User_Data(NameDataIndex, nullptr, 0);
  if (stored <= 0) return;
  // One byte more than stored, so a name without its terminator still ends.
  std::vector<char> bytes(static_cast<size_t>(stored) + 1, '\0');
  ZC_Show_One_User_Data(NameDataIndex, bytes.data(), stored);
  StringAccess::Assign(name, detail::Utf16FromUtf8Bytes(bytes.data()));
}

// Counts includes whatever their kind, in agreement with the count GetAssociatedEntities gives for
// an open segment.
unsigned int ViewEntity::GetAssociatedEntityCount() const {
  detail::OpenEntity view(m_pImpl->key);
  if (!view.ok()) return 0;
  ZC_Begin_Contents_Search(".", "includes");
  int count = 0;
  ZC_Show_Contents_Count(&count);
  ZC_End_Contents_Search();
  return count > 0 ? static_cast<unsigned int>(count) : 0;
}

void ViewEntity::SetAssociatedEntities(unsigned int count, const Entity* entities) {
  detail::OpenEntity view(m_pImpl->key);
  if (!view.ok()) return;
  // The new list replaces the old one. The flush comes before the null test, so passing null
  // removes all associations.
  ZC_Flush_Contents(".", "includes");
  if (!entities) return;
  for (unsigned int i = 0; i < count; ++i) {
    const long key = entities[i].GetSegmentKey();
    // Keys that name no live segment are skipped, so the view may end up with fewer entities than
    // count.
    if (detail::IsSegmentKey(key)) ZC_Include_Segment_By_Key(key);
  }
}

void ViewEntity::GetAssociatedEntities(unsigned int& count, Entity* out) const {
  detail::OpenEntity view(m_pImpl->key);
  if (!view.ok()) return;
  static const char* const kKinds[] = {"datum", "dimension", "fcf", "generic", "note", "roughness"};
  const std::vector<long> includes = zutility::FindKeys(".", "includes");
  count = 0;
  for (long include : includes) {
    // With a null array only the counting runs, which lets a caller size the array first.
    if (out) {
      char path[4096] = "";
      const long target = ZC_Show_Include_Segment(include, path);
      // The guard lives for one pass only, so the target is closed again before the next include
      // is looked up in the view's segment.
      detail::OpenEntity entity(target);
      std::string kind;
      if (entity.ok() && detail::LocalUserOption("pmi_type", kind))
        for (const char* known : kKinds)
          if (kind == known) out[count] = Entity(target);
    }
    ++count;
  }
}

void ViewEntity::SetFrame(const Frame& frame) { detail::WriteFrame(m_pImpl->key, frame); }

void ViewEntity::GetFrame(Frame& frame) const { detail::ReadFrame(m_pImpl->key, frame); }

}  // namespace PMI
