// The VRML97 reader: the handler, the main loop and the table of node names. The token stream is
// VrmlStream (ZIOVrmlStream.h); the value readers and the node framework are in ZIOVrmlReader.h, the
// nodes in ZIOUtilityVRMLGroups.cpp, ZIOUtilityVRMLShapes.cpp and ZIOUtilityVRMLGeometry.cpp.
#include "io/ZIOUtilityVRML.h"

#include <memory>
#include <string>
#include <string_view>

#include "core/ZDB.h"
#include "io/ZIOManager.h"
#include "io/detail/ZIOFileName.h"
#include "io/detail/ZIOReadFailure.h"
#include "io/detail/ZIOReadUndo.h"
#include "io/detail/ZIOVrmlGeometry.h"
#include "io/detail/ZIOVrmlGroups.h"
#include "io/detail/ZIOVrmlShapes.h"

namespace zv_io::vrml {

constexpr char kPoint[] = "point", kVector[] = "vector", kColor[] = "color";

// Calls visit(As<N>(), arguments...) with the reader class of the node named t and its arguments.
// Every node name is looked up: by its length first, then a few fixed compares.
template <class Visit>
[[gnu::hot]] auto VisitKind(std::string_view t, Visit visit) {
  switch (t.size()) {
    case 3:
      if (Is(t, "DEF")) return visit(As<Def>());
      if (Is(t, "USE")) return visit(As<Use>());
      if (Is(t, "LOD")) return visit(As<Lod>());
      if (Is(t, "Box")) return visit(As<Box>());
      break;
    case 4:
      if (Is(t, "Text")) return visit(As<Text>());
      if (Is(t, "Cone")) return visit(As<Round>(), true);
      break;
    case 5:
      if (Is(t, "Shape")) return visit(As<Shape>());
      if (Is(t, "Group")) return visit(As<Group>());
      if (Is(t, "Color")) return visit(As<DataNode>(), kColor, 3);
      if (Is(t, "ROUTE")) return visit(As<Route>());
      break;
    case 6:
      if (Is(t, "Normal")) return visit(As<DataNode>(), kVector, 3);
      if (Is(t, "Switch")) return visit(As<Switch>());
      if (Is(t, "Inline")) return visit(As<Inline>());
      if (Is(t, "Sphere")) return visit(As<Sphere>());
      break;
    case 8:
      if (Is(t, "Material")) return visit(As<Material>());
      if (Is(t, "children")) return visit(As<ChildrenNode>());
      if (Is(t, "Cylinder")) return visit(As<Round>(), false);
      break;
    case 9:
      if (Is(t, "Transform")) return visit(As<Transform>());
      if (Is(t, "Collision")) return visit(As<Group>());
      if (Is(t, "FontStyle")) return visit(As<FontStyle>());
      break;
    case 10:
      if (Is(t, "Appearance")) return visit(As<Appearance>());
      if (Is(t, "Coordinate")) return visit(As<DataNode>(), kPoint, 3);
      break;
    case 12:
      if (Is(t, "ImageTexture")) return visit(As<ImageTexture>());
      if (Is(t, "PixelTexture")) return visit(As<PixelTexture>());
      break;
    case 14:
      if (Is(t, "IndexedFaceSet")) return visit(As<IndexedFaceSet>());
      if (Is(t, "IndexedLineSet")) return visit(As<IndexedLineSet>());
      break;
    case 17:
      if (Is(t, "TextureCoordinate")) return visit(As<DataNode>(), kPoint, 2);
      break;
  }
  return visit(As<Skip>(), t);
}

std::unique_ptr<Node> Reader::Make(std::string_view t) {
  return VisitKind(t, [](auto as, auto... args) -> std::unique_ptr<Node> {
    return std::make_unique<typename decltype(as)::Type>(args...);
  });
}

bool Reader::Run(long key) {
  for (;;) {
    bool ok;
    if (Usual<Transform>("Transform", key, &ok)) {
      if (!ok) return false;
      continue;
    }
    std::string_view t;
    const VrmlStream::Status s = m_Stream.Next(&t);
    if (s == VrmlStream::kEnd) return true;
    if (s == VrmlStream::kError) return Failed(s);
    if (!ParseNode(t, key)) return false;
  }
}

[[gnu::hot]] bool Reader::ParseNode(std::string_view t, long key) {
  if (Is(t, "NULL")) return true;
  if (IsBracket(t)) {
    Why("a bracket where a node was expected");
    return false;
  }
  const NodeName named(t, m_Stream.Offset());
  // The node reader lives on the stack for its node only: no allocation per node.
  const bool ok = VisitKind(t, [&](auto as, auto... args) {
    typename decltype(as)::Type node(args...);
    return ParseMade(node, key);
  });
  if (!ok) NodeFailed(named);
  return ok;
}

}  // namespace zv_io::vrml

ZIOUtilityVRML::ZIOUtilityVRML() { ZInputHandler::SetInputOps(2); }
ZIOUtilityVRML::~ZIOUtilityVRML() {}

void ZIOUtilityVRML::RegisterInputHandlerTypes() { ZDB::GetZIOManager()->RegisterInputHandler("wrl", this); }

ZFileInputResult ZIOUtilityVRML::FileInputByKey(const wchar_t* name, long key, ZInputHandlerOptions*) {
  if (!name) return InputBadFileName;
  if (key == -1) return InputFail;
  SetStartingInput();
  zv_io::ReadUndo undo(key);
  zv_io::vrml::Chain chain;
  const std::string path = zv_io::PathOf(name);
  bool ok = zv_io::vrml::ReadWorld(this, path, key, chain);
  SetFinishedInput();
  // A file of which nothing is read fails, naming what it holds.
  if (ok && chain.supported == 0 && !chain.skipped.Empty()) {
    ok = false;
    chain.why = "nothing in it is read; passed over: " + chain.skipped.Text();
    chain.whyAt = UINT64_MAX;
  } else if (!chain.skipped.Empty()) {
    ReportInputInformation(chain.skipped.PassedOver(path).c_str());
  }
  if (ok) {
    undo.Keep();
    return InputOK;
  }
  const std::string why = chain.why.empty() ? "the file cannot be opened" : chain.why;
  ReportInputInformation(zv_io::ReadFailureAtByte("VRML", path, why, chain.whyAt).c_str());
  return InputFail;
}
