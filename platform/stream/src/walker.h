#ifndef ZELVAR_STREAM_WALKER_H
#define ZELVAR_STREAM_WALKER_H
// The writing side: a walk of the tree planned by keys at the first GenerateBuffer call, then run step
// by step, each step an Interpret followed by Write calls until the record is out.
#include "zelvar_stream/records.h"

#include <string>
#include <unordered_map>
#include <vector>

class ZTK_Walker {
 public:
  enum Kind : unsigned char { Header, Prewalk, Record, Postwalk, Terminator };
  struct Step {
    Kind kind;
    unsigned char opcode;
    bool named;     // Interpret with a name (segments) rather than a variant
    bool keyed;     // the object gets a stream index
    int variant;
    long key;
    std::string name;
    long renumbered = -1;
    char scope = 0;
  };

  // Plans header, prewalk, tree (of the open segment, or of its child named by start), postwalk and
  // terminator.
  TK_Status Plan(BStreamFileToolkit& tk, const char* start);
  // Writes until the output is full (TK_Pending), the walk ends (TK_Complete) or a record fails.
  TK_Status Run(BStreamFileToolkit& tk);
  bool Done() const { return m_next >= m_steps.size(); }
  // Resets the handler of a record left half written.
  void Abandon(BStreamFileToolkit& tk);
  // Records written, with the share of the one being written, and the records planned.
  double Written(const BStreamFileToolkit& tk) const;
  std::size_t Total() const { return m_steps.size(); }

  void Add(Kind kind, unsigned char opcode, long key, int variant = 0) {
    m_steps.push_back(Step{kind, opcode, false, false, variant, key, std::string()});
  }
  void AddObject(unsigned char opcode, long key, long renumbered, char scope) {
    m_steps.push_back(Step{Record, opcode, false, true, 0, key, std::string(), renumbered, scope});
    m_planned.emplace(key, m_keyed++);
  }
  void AddSegment(long key, const std::string& name, long renumbered, char scope) {
    m_steps.push_back(Step{Record, TKE_Open_Segment, true, true, 0, key, name, renumbered, scope});
    m_planned.emplace(key, m_keyed++);
  }
  void Append(const std::vector<Step>& steps) { m_steps.insert(m_steps.end(), steps.begin(), steps.end()); }
  std::vector<Step>& Steps() { return m_steps; }
  int PlannedIndex(long key) const {
    auto it = m_planned.find(key);
    return it == m_planned.end() ? -1 : it->second;
  }

 private:
  static BBaseOpcodeHandler* HandlerOf(const BStreamFileToolkit& tk, const Step& s);

  std::vector<Step> m_steps;
  std::unordered_map<long, int> m_planned;  // key -> stream index, in walk order
  int m_keyed = 0;
  std::size_t m_next = 0;
  bool m_started = false;
};

// Adds the records of the tree below the open segment (or of its child named by start) to the walk;
// false with the toolkit's error reported when start names nothing.
bool zsf_plan_tree(BStreamFileToolkit& tk, ZTK_Walker& walker, const char* start);
// The key of the segment the walk starts at (-1 when there is none).
long zsf_root_key();

// Reports a toolkit error through the graphics system's error handlers.
void zsf_report_error(const char* message, int severity = 2);

#endif

// Installs the toolkit's handlers of attribute, user-data and definition records.
void zsf_install_attribute_handlers(BStreamFileToolkit& tk);
