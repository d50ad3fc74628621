#pragma once
// ZMaterialLibrary: shader materials and environments kept on disk. A host registers a directory tree,
// hands the library to ZDB (which deletes it at shut-down) and applies materials by name; each one is
// built on first use into a segment below "?style library/material_library" and published as a named
// style of its name. The library also writes and reads the material records of model ZSF files.
//
// Names of materials come from directory names, from compiled files' comments and from model files; a
// name is used as a file path below the root and as a segment name only when it is a plain relative
// name (no "..", no absolute path, no segment-path syntax). Other names are refused.
//
// Shader sources are stored in the graphics system, never run.
#include <memory>
#include <string>
#include <vector>

#include "../foundation/ZExport.h"

class BStreamFileToolkit;
class ZMaterialChannelList;
class ZTK_One_Material;
class ZTK_Material_Composite;

// One piece of a material stream made in memory.
class Z_API ZMaterialBuffer {
 public:
  enum { Capacity = 4080 };
  ZMaterialBuffer() : data(Capacity), used(0) {}
  std::vector<char> data;
  int used;
};

// The ordered pieces of one material stream.
class Z_API ZMaterialBufferList {
 public:
  std::vector<std::unique_ptr<ZMaterialBuffer>> buffers;
  ZMaterialBuffer* Append();
  int TotalUsed() const;
};

// One registered material or environment.
class Z_API ZMaterialRecord {
 public:
  std::string zsfPath;                          // compiled material file (UTF-8), empty when none
  std::unique_ptr<ZMaterialBufferList> buffers;  // compiled into memory, or null
  std::string base;                             // cloned from or declared base; empty when none
  bool hasBase = false;
  unsigned char visited = 0;
};

class Z_API ZMaterialLibrary {
 public:
  enum ErrorCode : int { Success = 1, ParseError = -1, FileNotFound = -2 };
  typedef int Read_Flags;
  typedef int Write_Flags;
  enum : int { Write_Embed_Data = 1 };

  ZMaterialLibrary();
  virtual ~ZMaterialLibrary();
  // The tables are owned: a copy would free them twice.
  ZMaterialLibrary(const ZMaterialLibrary&) = delete;
  ZMaterialLibrary& operator=(const ZMaterialLibrary&) = delete;

  // Registration: every directory below holding "index.dat" is a material, else one holding
  // "environment_index.dat" an environment ("CVS" is skipped); "*.zsf" files in the root register by
  // their comment. A directory beginning with "." is taken relative to the executable's folder. True
  // when anything is registered.
  bool RegisterMaterials(const wchar_t* directory);
  bool RegisterMaterials(const char* directory);

  // The registered names, each followed by ";", bases before what derives from them. With a null
  // buffer: the library's own text. length < 1: the whole text. Otherwise at most length bytes; when it
  // does not fit the buffer is cut after the last whole name (empty when none fits) and null returned.
  const char* GetMaterialList(char* buffer, int length);
  const char* GetEnvironmentList(char* buffer, int length);
  bool IsValidMaterial(const char* name) const;
  bool IsValidEnvironment(const char* name) const;
  char* GetCurrentEnvironment(char* buffer, int length) const;
  const char* GetContainerSegment() const { return "?style library/material_library"; }
  const char* GetRoot() const { return m_root.c_str(); }

  void SetReadFlags(Read_Flags flags) { m_readFlags = flags; }
  Read_Flags GetReadFlags() const { return m_readFlags; }
  void SetWriteFlags(Write_Flags flags) { m_writeFlags = flags; }
  Write_Flags GetWriteFlags() const { return m_writeFlags; }

  // Styles the open segment by the container and includes the current environment below it.
  bool ApplyStyles();
  bool EnsureMaterialInitialized(const char* name);
  bool EnsureEnvironmentInitialized(const char* name);
  // Applies a material's named style to the open segment; falls back to a registered material with the
  // same last component.
  bool ApplyMaterial(const char* name);
  bool SetEnvironment(const char* name);
  // An independent copy named "name+N"; the new name goes to newName (at most capacity bytes with the
  // terminator; false, and nothing made, when it does not fit). The form without a capacity assumes
  // 4096 bytes.
  bool CloneMaterial(const char* name, char* newName);
  bool CloneMaterial(const char* name, char* newName, int capacity);
  bool RenameMaterial(const char* oldName, const char* newName);
  bool ReloadMaterial(const char* name);
  // Writes the material to root/<name with "/" as ".">.zsf.
  bool Compile(const char* name);

  // Shader tweakables: the variables a material's SHADER channel lists under TWEAKABLES.
  bool GetTweakablesCount(const char* material, int* count);
  // name and type receive at most nameCapacity bytes and 7 bytes; the form without a capacity assumes
  // 4096 bytes of name.
  bool GetTweakableByIndex(const char* material, int index, char* name, char* type);
  bool GetTweakableByIndex(const char* material, int index, char* name, int nameCapacity, char* type);
  bool GetTweakableByName(const char* material, const char* name, int* index, char* type);
  bool GetTweakableDefaults(const char* material, int index, float* values);
  bool Tweak(const char* material, int index, const float* values);
  bool Tweak(const char* material, int index, float v0, float v1, float v2, float v3);
  static int CountFromType(const char* type);

  // Model stream support.
  bool FindReferencedMaterials(long key, char* list, int length);
  bool InitWrite(const char* list, int* size);
  bool InitRead(int version);
  int ParseBuffer(const char* data, int size);

  // The record of a registered name (materials first), or null.
  ZMaterialRecord* FindRecord(const char* name, bool* environment = nullptr);

 protected:
  virtual void Error(const char* message, int severity);

  const char* FindValidMaterial(const char* name);
  bool Initialize(const char* name, bool environment);
  ErrorCode slurp_dat_file(const char* fileName, const char* materialName, ZMaterialChannelList& channels);
  bool Compile(const char* name, ZMaterialBufferList* buffers);
  bool GetTweakablesString(const char* material, std::string& text);
  bool GetShaderSource(const char* material, std::string& source, std::string& options);

  // Building helpers; all work in the open segment.
  bool ReadMaterialTextFile(const char* material, const char* file, std::string& text) const;
  bool ReadMaterialFile(const char* material, const char* file, std::vector<char>& bytes) const;
  bool LoadTextureImage(const char* textureName, const char* material, const char* options, float heightfield,
                        bool withChannel);
  static bool GenerateBumpImage(long imageKey, const char* name, float scale);
  static void BuildNormalMapImage(const unsigned char* heights, int width, int height, const char* name, bool wrap,
                                  float strength);
  static void ComputeBumpNormal(int h, int r, int d, float strength, unsigned char rgb[3]);
  static long FindImageByName(const char* name);
  static void LowerCaseAscii(std::string& text);
  static void RemoveBumpImage();
  static void RegenerateBumpImage();

 private:
  friend class ZTK_One_Material;
  friend class ZTK_Material_Composite;
  struct Table;

  void Init();
  void FindSubdirectories(const std::string& relative, int depth);
  void FindZSFMaterials();
  void RecordZSFMaterial(const std::string& file);
  std::string BuildList(Table& table, const std::vector<std::string>* only = nullptr);
  const char* CopyList(const std::string& text, char* buffer, int length);
  bool ApplyOrFallback(const std::string& name, bool environment);
  bool ApplyOne(const std::string& name, bool environment);
  std::string MaterialPath(const std::string& name, const char* file) const;
  bool GenerateSerializationBufferList(const char* list);
  bool TweakablesItem(const std::string& text, int index, std::string& item) const;
  // Item index of the material's tweakables (false, reported, when there is none) and where the shader
  // source declares it (npos when it does not).
  bool TweakableDeclaration(const char* material, int index, std::string& item, std::string& source, std::size_t& at);

  std::string m_root;  // UTF-8, after the expansion of a leading "."
  std::unique_ptr<Table> m_materials, m_environments;
  std::string m_materialList, m_environmentList;
  bool m_hasMaterialList = false, m_hasEnvironmentList = false;
  std::string m_currentEnvironment;
  long m_containerKey = -1;
  long m_currentEnvironmentKey = -1;
  Read_Flags m_readFlags = 0;
  Write_Flags m_writeFlags = 0;
  std::unique_ptr<ZMaterialBufferList> m_bufferList;
  std::string m_serializedList;  // the list m_bufferList holds
  BStreamFileToolkit* m_readToolkit = nullptr;
};
