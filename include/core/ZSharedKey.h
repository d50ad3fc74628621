#pragma once
// ZSharedKey: idents that name objects alike on every peer of a collaboration. Keys differ from peer
// to peer, so messages carry small positive idents instead; both peers number the objects of one
// stream in the same order, one ident per numbered record, starting from 1 after Reset.
//
// Lookups of absent keys or idents yield 0; 0 is never an ident and never a key here. Key -1 (no
// object) is never associated.
#include "../foundation/ZExport.h"

class ZStreamFileToolkit;
struct vhash_s;

class Z_API ZSharedKey {
 public:
  // The maps are made here, so a table that was never reset already answers every call.
  ZSharedKey();
  ~ZSharedKey();
  // A copy would share the maps and free them twice.
  ZSharedKey(const ZSharedKey&) = delete;
  ZSharedKey& operator=(const ZSharedKey&) = delete;

  // Idents start at 1 again with empty maps.
  void Reset();

  // The key's new ident, or 0 (nothing changed) when it has one already or is -1.
  long AssociateKey(long key);
  // False when the key has no ident. Idents are never reused.
  bool DisAssociateKey(long key);
  // The ident of one numbered stream record: the key's old ident (if any) is dropped and it takes the
  // next one; a record without a single key (-1) still consumes one, unmapped, so that both peers keep
  // counting alike. Returns the ident taken.
  long TakeIdent(long key);

  // Path null: the open segment, its own key first, then everything below it. Else the segments,
  // includes and geometry a contents search of the path yields, in search order.
  void AssociateKeysInSegment(const char* path);
  void DisAssociateKeysInSegment(const char* path);

  long GetKeyFromIdent(long ident) const;
  long GetIdentFromKey(long key) const;
  long GetNextIdent() const { return m_NextIdent; }

  // Installs one numbering handler per geometry and segment record kind; the toolkit owns them.
  void SetupStreamToolkit(ZStreamFileToolkit* toolkit);
  // Puts plain handlers back in place of those bound to this table: a table that goes must not leave
  // handlers in a toolkit that would number into it.
  void RemoveFromStreamToolkit(ZStreamFileToolkit* toolkit);

 private:
  template <class F>
  void walkSegment(const char* path, F&& f);

  long m_NextIdent;
  vhash_s* m_KeyToIdent;
  vhash_s* m_IdentToKey;
};
