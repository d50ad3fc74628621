// Planning the walk of a segment tree: one order for writing, stream indices and creation on reading
// (the graphics system's contents searches give document order).
#include "attributes.h"
#include "gfx.h"
#include "walker.h"
#include "zelvar/zcx.h"

#include <strings.h>

#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

using namespace zsf;

namespace {

using Step = ZTK_Walker::Step;

unsigned char opcode_for(const std::string& type, long key) {
  struct Entry {
    const char* type;
    unsigned char opcode;
  };
  static const Entry kinds[] = {
      {"shell", TKE_Shell},   {"mesh", TKE_Mesh},       {"polyline", TKE_Polyline}, {"polygon", TKE_Polygon},
      {"line", TKE_Line},     {"marker", TKE_Marker},   {"text", TKE_Text_With_Encoding},
      {"image", TKE_Image},   {"grid", TKE_Grid},       {"include", TKE_Include_Segment},
      {"reference", TKE_Reference},
      {"circle", TKE_Circle}, {"circular arc", TKE_Circular_Arc}, {"circular chord", TKE_Circular_Chord},
      {"circular wedge", TKE_Circular_Wedge}, {"ellipse", TKE_Ellipse}, {"elliptical arc", TKE_Elliptical_Arc},
      {"nurbs curve", TKE_NURBS_Curve}, {"nurbs surface", TKE_NURBS_Surface}, {"cylinder", TKE_Cylinder},
      {"polycylinder", TKE_PolyCylinder}, {"sphere", TKE_Sphere}, {"cutting plane", TKE_Cutting_Plane},
      {"cutting section", TKE_Cutting_Plane}, {"distant light", TKE_Distant_Light},
      {"local light", TKE_Local_Light}, {"spot light", TKE_Spot_Light}, {"area light", TKE_Area_Light},
  };
  for (const Entry& e : kinds)
    if (type == e.type) return e.opcode;
  if (type == "style") {
    char name[kTextSize] = "";
    ZC_Show_Named_Style_Segment(key, name);
    return name[0] ? TKE_Named_Style : TKE_Style_Segment;
  }
  return 0;
}

// The target a reference draws (original key; -1 for none).
long reference_target(long reference) {
  long target = ZC_Show_Reference_Geometry(reference);
  return target == -1 ? -1 : ZC_Show_Original_Key(target);
}

struct Child {
  std::string type;
  long key;          // original
  long renumbered;   // -1 when not renumbered
  char scope;
};

class Planner {
 public:
  Planner() = default;

  // The steps of a segment and its subtree; targets of its includes and styles are collected. A tree
  // of any depth: the walk keeps its own stack of the segments it is in.
  void segment(long key, const std::string& name, long renumbered, char scope, std::vector<Step>& out) {
    struct Level {
      std::vector<Child> children;
      std::size_t next;
    };
    std::vector<Level> levels;
    levels.push_back(Level{enter(key, name, renumbered, scope, out), 0});
    while (!levels.empty()) {
      Level& level = levels.back();
      if (level.next == level.children.size()) {
        out.push_back(Step{ZTK_Walker::Record, TKE_Close_Segment, false, false, 0, -1, std::string(), -1, 0});
        levels.pop_back();
        continue;
      }
      const Child c = level.children[level.next++];
      if (c.type == "segment") {
        char own[kTextSize] = "";
        ZCX_Show_Segment_Name(c.key, own);
        levels.push_back(Level{enter(c.key, own, c.renumbered, c.scope, out), 0});
        continue;
      }
      item(c, out);
    }
  }

  // Targets outside what is written, with their own subtrees, named by absolute paths; repeated until
  // their includes are covered too.
  void definitions(std::vector<Step>& out) {
    for (std::size_t i = 0; i < m_targets.size(); ++i) {
      long t = m_targets[i];
      if (t == -1 || m_written.count(t)) continue;
      char path[kTextSize] = "";
      ZC_Show_Segment(t, path);
      std::vector<Component> c;
      bool absolute = false;
      std::string name;
      bool ok = split_path(path, c, absolute) && absolute && !c.empty();
      for (std::size_t k = 0; ok && k < c.size(); ++k) {
        long anon = 0;
        std::string q;
        ok = !anonymous_key(c[k], anon) && quote(c[k].text, q);
        name += "/" + q;
      }
      if (!ok || strcasecmp(c[0].text.c_str(), "driver") == 0) {
        std::string msg = std::string("include target ") + path + " cannot be written; left out";
        zsf_report_error(msg.c_str(), 1);
        m_written.insert(t);
        m_refused.insert(t);
        continue;
      }
      if (ancestor_of_root(t)) {  // its subtree holds what is being written: the segment alone
        out.push_back(Step{ZTK_Walker::Record, TKE_Open_Segment, true, true, 0, t, name, -1, 0});
        out.push_back(Step{ZTK_Walker::Record, TKE_Close_Segment, false, false, 0, -1, std::string(), -1, 0});
        m_written.insert(t);
        continue;
      }
      segment(t, name, -1, 0, out);
    }
  }

  void setRoot(long root) { m_root = root; }

  // Includes and styles of targets that cannot be written are left out with them.
  void dropRefused(std::vector<Step>& steps) const {
    std::vector<Step> kept;
    kept.reserve(steps.size());
    for (Step& s : steps) {
      auto it = m_targetOf.find(s.key);
      if ((s.opcode == TKE_Include_Segment || s.opcode == TKE_Style_Segment) && s.keyed && it != m_targetOf.end() &&
          m_refused.count(it->second))
        continue;
      kept.push_back(std::move(s));
    }
    steps.swap(kept);
  }

 private:
  // Opens a segment in the steps with its attributes; its children, in document order.
  std::vector<Child> enter(long key, const std::string& name, long renumbered, char scope, std::vector<Step>& out) {
    out.push_back(Step{ZTK_Walker::Record, TKE_Open_Segment, true, true, 0, key, name, renumbered, scope});
    m_written.insert(key);
    zsf_plan_attributes(out, key, false);
    std::vector<Child> children;
    ZC_Open_Segment_By_Key(key);
    ZC_Begin_Contents_Search(".", "everything");
    char type[kTextSize];
    ZC_KEY found = -1;
    while (ZC_Find_Contents(type, &found)) {
      Child c{std::string(), -1, -1, 0};
      ZC_Show_Key_Type(found, type);  // the search says "light" for every light
      c.type = type;
      c.key = ZC_Show_Original_Key(found);
      char status[kTextSize] = "";
      ZC_Show_Key_Status(found, status);
      if (!strcasecmp(status, "local") || !strcasecmp(status, "global")) {
        c.renumbered = found;
        c.scope = status[0] == 'l' || status[0] == 'L' ? 'l' : 'g';
      }
      if (c.key != -1) children.push_back(std::move(c));
    }
    ZC_End_Contents_Search();
    ZC_Close_Segment();
    return children;
  }

  // A child other than a segment.
  void item(const Child& c, std::vector<Step>& out) {
    unsigned char op = opcode_for(c.type, c.key);
    if (op == TKE_Reference) referenceTarget(c.key);
    if (!op) {
      std::string msg = "cannot write " + c.type + " items; left out of the stream";
      zsf_report_error(msg.c_str(), 1);
      return;
    }
    if (op == TKE_Include_Segment || op == TKE_Style_Segment) {
      char path[kTextSize] = "", condition[kTextSize] = "";
      long target = op == TKE_Include_Segment ? ZC_Show_Include_Segment(c.key, path)
                                              : ZC_Show_Conditional_Style(c.key, path, condition);
      if (target != -1) {
        m_targets.push_back(ZC_Show_Original_Key(target));
        m_targetOf[c.key] = m_targets.back();
      }
    }
    out.push_back(Step{ZTK_Walker::Record, op, false, true, 0, c.key, std::string(), c.renumbered, c.scope});
    if (op != TKE_Include_Segment && op != TKE_Style_Segment && op != TKE_Named_Style) zsf_plan_attributes(out, c.key, true);
  }

  // The segment holding a reference's target joins the targets: outside the tree it is written with
  // the includes' targets. An ancestor of the root is written alone, so its geometry is not offered.
  void referenceTarget(long reference) {
    const long target = reference_target(reference);
    if (target == -1) return;
    long segment = target;
    if (key_type(target) != "segment") {
      ZC_KEY owner = -1;
      ZC_Show_Owner_Original_Key(target, &owner);
      segment = owner;
    }
    if (segment != -1 && !ancestor_of_root(segment)) m_targets.push_back(segment);
  }

  bool ancestor_of_root(long t) const {
    for (long k = m_root; k != -1;) {
      if (k == t) return true;
      ZC_KEY owner = -1;
      ZC_Show_Owner_Original_Key(k, &owner);
      k = owner;
    }
    return false;
  }

  long m_root = -1;
  std::vector<long> m_targets;
  std::unordered_set<long> m_written;
  std::unordered_set<long> m_refused;
  std::unordered_map<long, long> m_targetOf;  // include or style -> its target
};

// The child of the open segment named by start: a name as a path component gives it, "@hex" for an
// anonymous child, quotes removed, case ignored.
long find_child(long parent, const char* start, long& renumbered, char& scope) {
  std::vector<Component> want;
  bool absolute = false;
  if (!split_path(start, want, absolute) || want.size() != 1 || absolute) return -1;
  long anon = 0;
  bool byKey = anonymous_key(want[0], anon);
  long result = -1;
  ZC_Open_Segment_By_Key(parent);
  ZC_Begin_Contents_Search(".", "segment");
  char type[kTextSize];
  ZC_KEY found = -1;
  while (result == -1 && ZC_Find_Contents(type, &found)) {
    char path[kTextSize] = "";
    ZC_Show_Segment(found, path);
    std::vector<Component> c;
    if (!split_path(path, c, absolute) || c.empty()) continue;
    long k = 0;
    if (byKey ? (anonymous_key(c.back(), k) && k == anon)
              : (!anonymous_key(c.back(), k) && !strcasecmp(c.back().text.c_str(), want[0].text.c_str())))
    {
      result = ZC_Show_Original_Key(found);
      char status[kTextSize] = "";
      ZC_Show_Key_Status(found, status);
      renumbered = -1;
      scope = 0;
      if (!strcasecmp(status, "local") || !strcasecmp(status, "global")) {
        renumbered = found;
        scope = status[0] == 'l' || status[0] == 'L' ? 'l' : 'g';
      }
    }
  }
  ZC_End_Contents_Search();
  ZC_Close_Segment();
  return result;
}

// A reader resolves a reference's index when it meets it, so each goes out after its target. One
// whose target comes later moves, with its attribute block, behind everything else, into its segment
// reopened by stream index (no record is needed at the top of the stream, where the read starts). One
// whose target is not written at all is left out with a warning.
void place_references(std::vector<Step>& steps) {
  if (std::none_of(steps.begin(), steps.end(), [](const Step& s) { return s.opcode == TKE_Reference; })) return;
  struct Moved {
    long segment;  // -1: the top of the stream
    long target;
    std::vector<Step> steps;
  };
  std::vector<Step> out;
  out.reserve(steps.size());
  std::vector<Moved> moved;
  std::unordered_set<long> written;
  std::vector<long> open;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    Step& s = steps[i];
    if (s.kind == ZTK_Walker::Record && s.keyed && s.opcode == TKE_Reference) {
      const long target = reference_target(s.key);
      if (!written.count(target)) {
        moved.push_back(Moved{open.empty() ? -1 : open.back(), target, {std::move(s)}});
        if (i + 1 < steps.size() && steps[i + 1].opcode == TKE_Begin_Attributes) {
          for (++i; i < steps.size(); ++i) {
            const bool last = steps[i].opcode == TKE_End_Attributes;
            moved.back().steps.push_back(std::move(steps[i]));
            if (last) break;
          }
        }
        continue;
      }
    }
    if (s.kind == ZTK_Walker::Record && s.opcode == TKE_Open_Segment) open.push_back(s.key);
    if (s.kind == ZTK_Walker::Record && s.opcode == TKE_Close_Segment && !open.empty()) open.pop_back();
    if (s.keyed) written.insert(s.key);
    out.push_back(std::move(s));
  }
  // Each moved reference follows its target, and a reference to a moved one follows that one (references
  // form no cycle: a reference is made to what exists).
  std::unordered_multimap<long, std::size_t> waiting;
  for (std::size_t i = 0; i < moved.size(); ++i) waiting.emplace(moved[i].target, i);
  std::vector<bool> placed(moved.size(), false);
  std::size_t left = moved.size();
  long lastReopened = -1;
  for (std::size_t first = 0; first < moved.size(); ++first) {
    if (placed[first] || !written.count(moved[first].target)) continue;
    std::vector<std::size_t> ready{first};
    while (!ready.empty()) {
      Moved& m = moved[ready.back()];
      placed[ready.back()] = true;
      ready.pop_back();
      --left;
      const bool reopen = m.segment != -1;
      if (reopen && m.segment == lastReopened)
        out.pop_back();  // the segment just closed takes this one too
      else if (reopen)
        out.push_back(Step{ZTK_Walker::Record, TKE_Reopen_Segment, false, false, 0, m.segment, std::string(), -1, 0});
      const long key = m.steps.front().key;
      for (Step& s : m.steps) out.push_back(std::move(s));
      if (reopen) out.push_back(Step{ZTK_Walker::Record, TKE_Close_Segment, false, false, 0, -1, std::string(), -1, 0});
      lastReopened = m.segment;
      written.insert(key);
      auto range = waiting.equal_range(key);
      for (auto it = range.first; it != range.second; ++it)
        if (!placed[it->second]) ready.push_back(it->second);
    }
  }
  for (std::size_t i = 0; i < left; ++i)
    zsf_report_error("reference to an object that is not written; left out of the stream", 1);
  steps.swap(out);
}

// Readers nest at most kMaxNesting segments in a stream (toolkits before this one too). A deeper tree
// is written by closing the segments open at that depth and reopening the innermost by its stream
// index: the nesting in the stream starts again while the tree goes on below, in the same order.
constexpr std::size_t kMaxNesting = 256;

void limit_nesting(std::vector<Step>& steps) {
  std::size_t depth = 0, deepest = 0;
  for (const Step& s : steps) {
    if (s.kind != ZTK_Walker::Record) continue;
    if (s.opcode == TKE_Open_Segment || s.opcode == TKE_Reopen_Segment) deepest = std::max(deepest, ++depth);
    if (s.opcode == TKE_Close_Segment && depth > 0) --depth;
  }
  if (deepest <= kMaxNesting) return;
  auto reopen = [](long key) {
    return Step{ZTK_Walker::Record, TKE_Reopen_Segment, false, false, 0, key, std::string(), -1, 0};
  };
  auto close = [] { return Step{ZTK_Walker::Record, TKE_Close_Segment, false, false, 0, -1, std::string(), -1, 0}; };
  std::vector<Step> out;
  out.reserve(steps.size() + steps.size() / 64);
  std::vector<long> tree;       // the segments the steps are in, outermost first
  std::size_t inStream = 0;     // how many of the innermost of them are open in the stream
  for (Step& s : steps) {
    const bool record = s.kind == ZTK_Walker::Record;
    if (record && s.opcode == TKE_Close_Segment) {
      if (inStream > 0) {
        out.push_back(std::move(s));
        --inStream;
      }
      if (!tree.empty()) tree.pop_back();
      continue;
    }
    const bool opens = record && (s.opcode == TKE_Open_Segment || s.opcode == TKE_Reopen_Segment);
    if (!tree.empty() && (inStream == 0 || (opens && inStream == kMaxNesting))) {
      for (; inStream > 0; --inStream) out.push_back(close());
      out.push_back(reopen(tree.back()));
      inStream = 1;
    }
    if (opens) {
      tree.push_back(s.key);
      ++inStream;
    }
    out.push_back(std::move(s));
  }
  steps.swap(out);
}

}  // namespace

long zsf_root_key() {
  ZC_KEY open = -1;
  ZC_Show_Open_Segment(&open);
  return open == -1 ? -1 : ZC_Show_Original_Key(open);
}

bool zsf_plan_tree(BStreamFileToolkit& tk, ZTK_Walker& walker, const char* start) {
  long open = zsf_root_key();
  if (open == -1) {
    tk.Error("no open segment to write");
    return false;
  }
  tk.SetWriteRoot(open);
  Planner planner;
  std::vector<Step> tree;
  if (start && *start && std::string(start) != ".") {
    long renumbered = -1;
    char scope = 0;
    long child = find_child(open, start, renumbered, scope);
    if (child == -1) {
      tk.Error((std::string("no segment ") + start + " to write").c_str());
      return false;
    }
    char path[kTextSize] = "";
    ZC_Show_Segment(child, path);
    planner.setRoot(child);
    tk.SetWriteSubtree(child);
    char own[kTextSize] = "";
    ZCX_Show_Segment_Name(child, own);
    planner.segment(child, own, renumbered, scope, tree);
  } else {
    // The open segment's contents only: its own open and close records are dropped.
    planner.setRoot(open);
    tk.SetWriteSubtree(open);
    planner.segment(open, std::string(), -1, 0, tree);
    tree.erase(tree.begin());
    tree.pop_back();
  }
  std::vector<Step> defs;
  planner.definitions(defs);
  planner.dropRefused(defs);
  planner.dropRefused(tree);
  defs.insert(defs.end(), std::make_move_iterator(tree.begin()), std::make_move_iterator(tree.end()));
  place_references(defs);
  limit_nesting(defs);
  for (const Step& s : defs) {
    if (s.opcode == TKE_Open_Segment && s.kind == ZTK_Walker::Record)
      walker.AddSegment(s.key, s.name, s.renumbered, s.scope);
    else if (s.keyed)
      walker.AddObject(s.opcode, s.key, s.renumbered, s.scope);
    else
      walker.Add(s.kind, s.opcode, s.key, s.variant);
  }
  return true;
}

// Through the graphics system's own report path, so that the system options' filters apply.
void zsf_report_error(const char* message, int severity) {
  ZCX_Report_Error(15, 1, severity, message, "stream toolkit");
}
