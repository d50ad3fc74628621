#pragma once
// A PMI view: a saved presentation of a part, with a camera, a name, an optional frame and the PMI
// entities shown in it. A handle over the view's segment like the entities, but not one of them.
//
// The camera is a 176-byte record (user data 'cmra'), written and read field by field in
// little-endian order: valid flag at 0, position, target and up vector at 4, 16 and 28, field width
// and height at 40 and 44, the projection text at 48 (128 bytes, zero-padded, unterminated when
// full). The name is UTF-8 with its terminator (user data 'view'). The entities are the segments the
// view includes.
#include "../../foundation/ZCamera.h"
#include "../../foundation/ZExport.h"
#include "../../foundation/ZPoint.h"
#include "PMIEntity.h"
#include "PMIValues.h"

namespace PMI {

// A handle over a PMI view's segment: its camera, name, frame and the entities it shows.
class Z_API ViewEntity {
 public:
  // User-data indices of the camera record and the name (their bytes in memory spell the tags).
  enum : long { CameraDataIndex = 0x61726D63L, NameDataIndex = 0x77656976L };
  enum { CameraRecordSize = 176, ProjectionFieldSize = 128 };

  ViewEntity();
  // Binds the key and marks the segment "pmi_type = view" (nothing for -1 or a key of no segment).
  explicit ViewEntity(long key);
  // Copies the key only.
  ViewEntity(const ViewEntity& other);
  virtual ~ViewEntity();
  void Set(const ViewEntity& other);
  ViewEntity& operator=(const ViewEntity& other);

  long GetSegmentKey() const;

  // Stores nothing when unbound or when the camera is not valid.
  void SetCamera(const ZCamera& camera);
  // The projection keeps at most 128 characters (null: empty).
  void SetCamera(const ZPoint& position, const ZPoint& target, const ZPoint& up, float width, float height,
                 const char* projection);
  void SetCamera(const float* position, const float* target, const float* up, float width, float height,
                 const char* projection);
  // The camera's valid flag and projection are cleared first. True when a whole record is stored and
  // marked valid; a record shorter than 176 bytes (from a file) gives false. The projection holds at
  // most 127 characters and a terminator.
  bool GetCamera(ZCamera& camera) const;
  // All outputs zero and the projection empty first; filled when the camera is valid. projection (may
  // be null) is a buffer of ProjectionFieldSize bytes and gets at most 127 characters and a
  // terminator. Null point arrays are skipped.
  bool GetCamera(ZPoint& position, ZPoint& target, ZPoint& up, float& width, float& height, char* projection) const;
  bool GetCamera(float* position, float* target, float* up, float& width, float& height, char* projection) const;

  void SetName(const String& name);
  // Empty when unbound or when no name is stored; the stored bytes are read as UTF-8 up to the first
  // zero byte or their end.
  void GetName(String& name) const;

  // The includes of the view segment; 0 when unbound.
  unsigned int GetAssociatedEntityCount() const;
  // Removes every include, then includes the segment of each entity bound to one, in order.
  void SetAssociatedEntities(unsigned int count, const Entity* entities);
  // count = the number of includes (unchanged when unbound); element i of out (sized by the count,
  // may be null) gets the key of include i when that segment is a PMI entity of one of the six
  // kinds, and is left as it was otherwise (another view, an unmarked segment).
  void GetAssociatedEntities(unsigned int& count, Entity* out) const;

  void SetFrame(const Frame& frame);
  void GetFrame(Frame& frame) const;

 private:
  struct Impl;
  Impl* m_pImpl;
};

}  // namespace PMI
