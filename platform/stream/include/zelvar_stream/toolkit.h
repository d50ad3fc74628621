#ifndef ZELVAR_STREAM_TOOLKIT_H
#define ZELVAR_STREAM_TOOLKIT_H
// The stream toolkit: turns a segment tree into ZSF bytes and back, in pieces of any size.
//
//   BControlledMemoryObject    the toolkit's allocator; every toolkit and handler is made and freed by it
//   TK_Status                  results of every toolkit and handler operation
//   Internal_Data_Accumulator  the byte queue between handlers and the caller's buffers
//   BStreamFileToolkit         handlers, reading (ParseBuffer), writing (GenerateBuffer, PrepareBuffer),
//                              stream indices, last created keys, versions, progress, errors
//   ZStreamFileToolkit         the toolkit bound to the graphics system's open segment
//   ZTK_Read_Stream_File / ZTK_Write_Stream_File   whole files
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#define ZTK_API __attribute__((visibility("default")))

enum TK_Status {
  TK_Normal = 0,    // done
  TK_Error = 1,     // failed; reported through the graphics system's error handlers
  TK_Pending = 4,   // more to do: the output is full or the input ends inside a record
  TK_Complete = 6,  // the stream (or the parse) is complete
  TK_Version = 7    // the stream was written by a newer toolkit
};

// The version this toolkit writes and the highest it reads.
enum { TK_File_Format_Version = 2000 };

class ZTK_API BControlledMemoryObject {
 public:
  static void* operator new(std::size_t size);
  static void operator delete(void* p);
};

// Input and output of the handlers. Reads and writes are all-or-nothing, so that a staged handler can
// repeat a field after TK_Pending; the _some forms move what fits, for records written in pieces.
class ZTK_API Internal_Data_Accumulator {
 public:
  TK_Status read(void* dst, int n);
  TK_Status write(const void* src, int n);
  int read_some(void* dst, int n);
  int write_some(const void* src, int n);

  // Bytes readable now, and a pointer to n of them when they lie in one piece (null otherwise); skip
  // consumes them.
  std::size_t available() const;
  const char* peek(std::size_t n) const;
  void skip(std::size_t n);
  // Moves up to n readable bytes to the end of v; the count moved.
  std::size_t append_to(std::vector<char>& v, std::size_t n);

  // Output room; -1 when no output buffer is set.
  int room() const { return m_out ? m_outSize - m_outUsed : -1; }

  // True while every readable byte lies in the caller's memory and stays there until the read ends
  // (BStreamFileToolkit::ParseBufferInPlace): a record not yet whole is then waited for in place
  // rather than gathered.
  bool WaitsInPlace() const { return m_inPlace && m_heldPos == m_held.size(); }

 private:
  friend class BStreamFileToolkit;
  void setOutput(char* buffer, int size) { m_out = buffer; m_outSize = size; m_outUsed = 0; }
  void clearOutput() { m_out = nullptr; m_outSize = m_outUsed = 0; }
  // A piece that follows the in-place input in memory extends it.
  void beginInput(const char* bytes, std::size_t n);
  void endInput();  // keeps what was not consumed for the next call (in place: where it lies)
  void keepInput();  // copies what was not consumed, so that the caller's memory may go
  void clearInput();
  void setInPlace(bool on);

  char* m_out = nullptr;
  int m_outSize = 0, m_outUsed = 0;
  std::vector<char> m_held;  // bytes kept from earlier calls
  std::size_t m_heldPos = 0;
  const char* m_ext = nullptr;  // the caller's bytes during ParseBuffer (in place: until the read ends)
  std::size_t m_extSize = 0, m_extPos = 0;
  bool m_inPlace = false;
};

class BBaseOpcodeHandler;
class BStreamFileToolkit;
ZTK_API TK_Status ZTK_Write_Stream_File(const char* name, BStreamFileToolkit* tk);

class ZTK_API BStreamFileToolkit : public BControlledMemoryObject {
 public:
  BStreamFileToolkit();
  virtual ~BStreamFileToolkit();  // deletes every installed handler
  BStreamFileToolkit(const BStreamFileToolkit&) = delete;
  BStreamFileToolkit& operator=(const BStreamFileToolkit&) = delete;

  // Forgets the walk (with the record it was writing), the input, the indices and the open-segment stack
  // of a read; keeps handlers and settings.
  virtual void Restart();

  // Handlers: the toolkit owns what it is given and deletes a handler it replaces. Opcode 0 to 255.
  TK_Status SetOpcodeHandler(int opcode, BBaseOpcodeHandler* handler);
  BBaseOpcodeHandler* GetOpcodeHandler(int opcode) const;
  void SetPrewalkHandler(BBaseOpcodeHandler* handler);
  void SetPostwalkHandler(BBaseOpcodeHandler* handler);
  // Hands the postwalk handler back to the caller (who then owns it) and leaves none installed.
  BBaseOpcodeHandler* TakePostwalkHandler();

  // Reads bytes into the open segment. TK_Normal when more is expected, TK_Complete after the terminator
  // (or when a handler's Read answers TK_Complete), TK_Error, TK_Version. Records may be split anywhere
  // between calls; nothing the toolkit opened stays open when it returns. After an error or a version
  // status the toolkit answers the same until Restart.
  TK_Status ParseBuffer(const char* bytes, int length, int mode = 0);
  // As ParseBuffer, for a stream whose bytes stay where the caller has them until EndInPlace (or
  // Restart): a record that spans calls is read where it lies instead of being copied together. A
  // call's bytes that do not follow the last call's in memory start a new run.
  TK_Status ParseBufferInPlace(const char* bytes, int length);
  // Copies what the in-place calls left unread and ends them: the caller may then free its bytes.
  void EndInPlace();

  // Writes the next piece of the stream of the open segment (start null or "."), or of its child named by
  // start, recreated by name on reading. TK_Pending while more follows (never with an empty piece),
  // TK_Complete with the last piece, TK_Error. The walk is planned at the first call after construction,
  // Restart or a completed stream.
  TK_Status GenerateBuffer(char* buffer, int size, int& filled, const char* start = nullptr);

  // Output memory for direct handler Write calls; CurrentBufferLength gives the bytes placed there.
  TK_Status PrepareBuffer(char* buffer, int size);
  int CurrentBufferLength() const;

  // Stream indices: on writing, each written object in walk order; on reading, each created object in
  // stream order. An unknown index sets key to -1 and answers TK_Error.
  TK_Status IndexToKey(int index, long& key) const;
  TK_Status KeyToIndex(long key, int& index) const;
  int AssignIndex(long key);  // the key's index, a new one when it has none

  // Reports the message through the graphics system's error handlers and answers TK_Error.
  TK_Status Error(const char* message = nullptr);
  const std::string& GetLastError() const { return m_lastError; }

  typedef bool (*ReadProgressCallback)(unsigned long done, unsigned long total, void* data);
  void SetReadProgressCallback(ReadProgressCallback callback, void* data = nullptr);
  ReadProgressCallback GetReadProgressCallback() const { return m_progress; }
  void* GetReadProgressData() const { return m_progressData; }
  // Writing: called by ZTK_Write_Stream_File after each piece with GetWriteProgress (its answer is not
  // used: a write runs to its end).
  typedef ReadProgressCallback WriteProgressCallback;
  void SetWriteProgressCallback(WriteProgressCallback callback, void* data = nullptr);
  WriteProgressCallback GetWriteProgressCallback() const { return m_writeProgress; }
  void* GetWriteProgressData() const { return m_writeProgressData; }
  // Records of the current walk written and planned, in thousandths of a record; 0 and 0 before the
  // walk is planned.
  void GetWriteProgress(unsigned long& done, unsigned long& total) const;
  // Reading: bytes handed to ParseBuffer so far, and the number and offset of the record being read
  // (counted from 0, the header). Errors raised while reading name that record and offset.
  unsigned long BytesParsed() const { return m_bytesParsed; }
  unsigned long CurrentRecordNumber() const { return m_recordNumber; }
  unsigned long CurrentRecordOffset() const { return m_recordOffset; }

  void SetTargetVersion(int version) { m_targetVersion = version; }
  int GetTargetVersion() const { return m_targetVersion; }
  // A stream without a header of its own (a substream) is read with the version of its carrier.
  void SetReadVersion(int version, bool headerAlreadyRead = false);
  int GetReadVersion() const { return m_readVersion; }
  bool HeaderRead() const { return m_headerRead; }

  // Keys of the objects the last executed record created.
  int GetLastKeyCount() const { return static_cast<int>(m_lastKeys.size()); }
  long GetLastKey(int i = 0) const;
  void RecordKey(long key);

  Internal_Data_Accumulator& Accumulator() { return m_acc; }
  unsigned char CurrentOpcode() const { return m_currentOpcode; }

  // Reading context: the segment that records of the current nesting level go into (-1: the caller's
  // open segment). Open-segment and close records push and pop it.
  long ContextSegment() const { return m_segments.empty() ? -1 : m_segments.back(); }
  void PushSegment(long key) { m_segments.push_back(key); }
  bool PopSegment();
  int SegmentDepth() const { return static_cast<int>(m_segments.size()); }

  // Geometry whose attributes the following records set (between attribute-begin and -end records).
  long AttributeTarget() const { return m_attrTarget; }
  void SetAttributeTarget(long key) { m_attrTarget = key; }
  long LastItem() const { return m_lastItem; }

  // Called by the terminator record: the next stream needs a header again.
  void StreamEnded();

  // The segment relative target paths of a read are resolved against (set when the header executes;
  // -1: the open segment).
  long ReadRoot() const { return m_readRoot; }
  void SetReadRoot(long key) { m_readRoot = key; }
  // Peer data: while a confining segment is set, a read creates and opens segments only below it (an
  // absolute path is refused as an error). -1, the default, confines nothing; Restart keeps it.
  void SetConfinedRoot(long key) { m_confinedRoot = key; }
  long ConfinedRoot() const { return m_confinedRoot; }
  // While confined, an absolute include, style or texture-image target, or such a target's segment
  // written with its subtree (named as "/a/b" of plain names), is taken only when this filter answers
  // true; without a filter, none is. Restart keeps it.
  typedef bool (*ConfinedTargetFilter)(const char* path, void* data);
  void SetConfinedTargetFilter(ConfinedTargetFilter filter, void* data) {
    m_targetFilter = filter;
    m_targetFilterData = data;
  }
  ConfinedTargetFilter GetConfinedTargetFilter() const { return m_targetFilter; }
  void* ConfinedTargetFilterData() const { return m_targetFilterData; }
  // A scene read beside others: the stream's global textures become the read root's own, and their
  // images come under names of their own (unless an image of the name holds the same pixels), so that
  // no scene draws another's picture of the same name. Off by default; Restart keeps it.
  void SetTexturesKeptToRoot(bool on) { m_texturesToRoot = on; }
  bool TexturesKeptToRoot() const { return m_texturesToRoot; }

  // Writing: the renumbered key and scope ('l', 'g', 0) of the object being interpreted, the segment
  // relative target paths start from, and the stream index an object of the walk will get (-1: none).
  long WriteRenumberedKey() const { return m_writeRenumbered; }
  char WriteRenumberScope() const { return m_writeScope; }
  void SetWriteRenumbering(long key, char scope) { m_writeRenumbered = key; m_writeScope = scope; }
  long WriteRoot() const { return m_writeRoot; }
  void SetWriteRoot(long key) { m_writeRoot = key; }
  long WriteSubtree() const { return m_writeSubtree; }
  void SetWriteSubtree(long key) { m_writeSubtree = key; }
  int PlannedIndex(long key) const;

 protected:
  friend class ZTK_Walker;
  friend TK_Status ZTK_Write_Stream_File(const char* name, BStreamFileToolkit* tk);
  void InstallDefaultHandlers();

 private:
  void deleteHandler(BBaseOpcodeHandler* h);
  // Drops a walk that stopped midway (a failed write), so that the next stream starts whole.
  void restartWrite();
  TK_Status fail(TK_Status s);
  TK_Status parse(const char* bytes, int length);

  BBaseOpcodeHandler* m_handlers[256];
  BBaseOpcodeHandler* m_prewalk = nullptr;
  BBaseOpcodeHandler* m_postwalk = nullptr;
  Internal_Data_Accumulator m_acc;

  // reading
  BBaseOpcodeHandler* m_current = nullptr;
  unsigned char m_currentOpcode = 0;
  TK_Status m_sticky = TK_Normal;
  bool m_headerRead = false;
  int m_readVersion = 0;
  std::vector<long> m_segments;
  long m_attrTarget = -1;
  long m_lastItem = -1;
  long m_readRoot = -1;
  long m_confinedRoot = -1;
  bool m_texturesToRoot = false;
  ConfinedTargetFilter m_targetFilter = nullptr;
  void* m_targetFilterData = nullptr;
  long m_writeRenumbered = -1;
  char m_writeScope = 0;
  long m_writeRoot = -1;
  long m_writeSubtree = -1;

  // writing
  class ZTK_Walker* m_walker = nullptr;
  bool m_prepared = false;

  int m_targetVersion = 0;
  std::vector<long> m_lastKeys;
  std::vector<long> m_indexKeys;
  std::unordered_map<long, int> m_keyIndex;
  std::string m_lastError;
  ReadProgressCallback m_progress = nullptr;
  void* m_progressData = nullptr;
  WriteProgressCallback m_writeProgress = nullptr;
  void* m_writeProgressData = nullptr;
  unsigned long m_bytesParsed = 0, m_recordNumber = 0, m_recordOffset = 0;
  long m_recordsBegun = 0;
  bool m_parsing = false;
};

class ZTK_API ZStreamFileToolkit : public BStreamFileToolkit {
 public:
  ZStreamFileToolkit();
  ~ZStreamFileToolkit() override;
  void Restart() override;
};

// Whole files. Reading goes into the open segment: TK_Complete after the terminator, TK_Version, or
// TK_Error for a file that cannot be opened, a bad record, or one that ends early. Writing writes the
// open segment and its subtree: TK_Complete when the file is written and closed, else TK_Error.
ZTK_API TK_Status ZTK_Read_Stream_File(const wchar_t* name, BStreamFileToolkit* tk);
ZTK_API TK_Status ZTK_Read_Stream_File(const char* name, int flags, BStreamFileToolkit* tk);
ZTK_API TK_Status ZTK_Write_Stream_File(const wchar_t* name, BStreamFileToolkit* tk);
ZTK_API TK_Status ZTK_Write_Stream_File(const char* name, BStreamFileToolkit* tk);
// A whole stream already in memory, read as a file is (statuses, progress, a missing terminator): for
// a reader that has to take the bytes of a pipe once and parse them more than once.
ZTK_API TK_Status ZTK_Read_Stream_Bytes(const char* bytes, std::size_t size, BStreamFileToolkit* tk);

#endif
