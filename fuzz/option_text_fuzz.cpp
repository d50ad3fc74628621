// Option, colour, visibility, user-option and condition texts from outside: any bytes must parse or
// fail cleanly, and whatever parses must show as a text that parses again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "attrs/attribute_set.h"
#include "attrs/colors.h"
#include "attrs/user_data.h"
#include "options/expr.h"
#include "options/option_parser.h"
#include "options/option_tree.h"
#include "FuzzSanitizerOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  using namespace zelvar;

  OptionTree tree;
  if (tree.MergeText(text)) {
    std::string whole = tree.ShowWhole();
    OptionTree again;
    if (!again.MergeText(whole)) __builtin_trap();
    tree.ShowOne(text);
    tree.UnsetOne(text);
  }
  ColorSpec color;
  if (color.SetText(text)) color.Show();
  VisibilitySpec vis;
  if (vis.SetText(text)) vis.Show();
  UserData user;
  if (user.SetOptions(text)) {
    UserData again;
    if (!again.SetOptions(user.ShowOptions())) __builtin_trap();
  }
  Utf16ToUtf8(Utf8ToUtf16(text));
  EvaluateCondition(text, [](const std::string&) { return true; });
  Rgb rgb;
  ComputeColor(text, rgb);
  return 0;
}
