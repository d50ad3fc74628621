#pragma once
// The material records of model stream files. A model's ZSF file carries the library materials it uses
// as one ZTK_Material_Composite (opcode 2), whose data blocks hold a small stream: a comment listing the
// materials, one ZTK_One_Material per environment and material, and a terminator. Reading hands the
// blocks to the library, which rebuilds, clones, tweaks and restyles the materials.
//
// Records come from files: every length and count is checked before anything is allocated (names 1 to
// 4096 bytes with their terminator, at most 4096 tweaks of 1 to 4 values, a non-negative embedded
// size), and a name must be a plain relative material name before it names a segment or a file.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../foundation/ZExport.h"
#include "zelvar_stream/records.h"

class ZMaterialLibrary;
class ZMaterialRecord;

// One material of a library environment in the nested stream: its name, the material it instances,
// its tweaks, an embedded file and a height-field scale, as the flags say.
class Z_API ZTK_One_Material : public BBaseOpcodeHandler {
 public:
  enum : int { Environment = 1, Instance = 2, Tweaks = 4, Embedded = 8, Heightfield = 16 };
  enum : int { MaxNameLength = 4096, MaxTweaks = 4096 };

  ZTK_One_Material();
  explicit ZTK_One_Material(ZMaterialLibrary* library);
  ZTK_One_Material(const ZTK_One_Material&) = delete;
  ZTK_One_Material& operator=(const ZTK_One_Material&) = delete;
  ~ZTK_One_Material() override;

  // Fills the record from the library for writing.
  TK_Status Interpret(BStreamFileToolkit& tk, ZMaterialLibrary* library, const char* name);
  using BBaseOpcodeHandler::Interpret;
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Execute(BStreamFileToolkit& tk) override;
  void Reset() override;

  const std::string& GetName() const { return m_name; }
  const std::string& GetInstance() const { return m_instance; }
  int GetFlags() const { return m_flags; }
  int GetTweakCount() const { return static_cast<int>(m_tweaks.size()); }

 private:
  struct TweakEntry {
    std::string name;
    std::vector<float> values;
  };
  TK_Status WriteSome(BStreamFileToolkit& tk, const void* data, int size);
  TK_Status ReadName(BStreamFileToolkit& tk, std::string& out, const char* what);
  TK_Status ParseEmbedded(BStreamFileToolkit& tk, const char* data, int size);

  ZMaterialLibrary* m_library = nullptr;
  ZMaterialRecord* m_record = nullptr;
  std::string m_name, m_instance;
  std::vector<TweakEntry> m_tweaks;
  float m_heightfield = 1.0f;
  int m_flags = 0;
  int m_step = 0;         // field being written or read
  int m_tweakIndex = 0;   // tweak entry in progress
  int m_tweakStep = 0;    // its sub-step
  int m_length = 0;       // length of the text being read or written
  int m_done = 0;         // bytes of the current field already moved
  std::unique_ptr<class ZStreamFileToolkit> m_nested;
  long m_segmentKey = -1;
  int m_nestedStatus = 0;
  std::FILE* m_file = nullptr;
  int m_embeddedSize = 0;
  int m_embeddedDone = 0;
  int m_bufferIndex = 0;
  std::vector<char> m_copy;  // one piece of the embedded data
  int m_copyUsed = 0;
};

// The model's materials record (opcode 2): written from the library's materials used below a key, and
// read back by handing its nested stream to the library.
class Z_API ZTK_Material_Composite : public TK_Material {
 public:
  ZTK_Material_Composite(ZMaterialLibrary* library, long key);
  explicit ZTK_Material_Composite(ZMaterialLibrary* library);
  ZTK_Material_Composite(const ZTK_Material_Composite&) = delete;
  ZTK_Material_Composite& operator=(const ZTK_Material_Composite&) = delete;

  TK_Status Interpret(BStreamFileToolkit& tk, long key, int variant = 0) override;
  using TK_Material::Interpret;
  TK_Status Execute(BStreamFileToolkit& tk) override;
  TK_Status Clone(BStreamFileToolkit& tk, BBaseOpcodeHandler** handler) const override;

 private:
  long m_key;
  ZMaterialLibrary* m_library;
};
