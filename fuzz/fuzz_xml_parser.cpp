// The XML parser, its doctype look-up and number readers, and the text parser under it, on any bytes.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "foundation/ZPoint.h"
#include "foundation/ZUtilityTextParser.h"
#include "foundation/ZUtilityXMLGenerator.h"
#include "foundation/ZUtilityXMLParser.h"
#include "foundation/ZUtilityXMLProperty.h"
#include "foundation/ZUtilityXMLTag.h"
#include "FuzzSanitizerOptions.h"

namespace {

// Touches everything a callback may read, and re-writes the tag, as real callbacks do.
void* Visit(ZUtilityXMLTag* tag, bool open, void* user) {
  ZUtilityXMLGenerator* gen = static_cast<ZUtilityXMLGenerator*>(user);
  if (open) {
    char value[16];
    int n;
    tag->GetProperty("id", value, sizeof value);
    tag->GetProperty("n", n);
    ZPoint p;
    ZUtilityXMLProperty* property;
    if (tag->GetProperty("pos", &property)) ZUtilityXMLParser::GetFloatPoint(property->GetValue(), p);
    ZUtilityXMLTag* copy = tag->Clone();
    copy->SetOpen(false);
    gen->AddTag(copy);
    delete copy;
  }
  return tag;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  // One generator for the whole run: its buffer grows in large steps.
  static ZUtilityXMLGenerator gen;
  if (gen.GetBufferSize() > (1 << 20)) gen.Reset();
  ZUtilityXMLParser parser;
  parser.SetTagCallback(nullptr, Visit, &gen);
  parser.SetTagCallback("skip", nullptr, nullptr);
  char doctype[64];
  parser.FindDocType(doctype, sizeof doctype, text.c_str());
  parser.SetupParseBuffer(text.c_str());
  parser.ProcessXMLData();

  // Only elements named in the table get callbacks; the rest are skipped.
  ZUtilityXMLParser strict;
  strict.SetTagCallback("a", Visit, &gen);
  strict.SetupParseBuffer(text.c_str());
  strict.ProcessXMLData();

  static const delimiter_s rules[] = {{"<", true, ">", true, true}, {"0-9|-|", false, " |]", true, false}};
  ZUtilityTextParser tokens;
  tokens.InsertBuffer(text.c_str(), static_cast<unsigned int>(text.size()));
  char token[32];
  int rule;
  for (int i = 0; i < 64 && tokens.ParseBuffer(token, sizeof token, rule, rules, 2, true); ++i) {
  }
  float r, g, b, a;
  ZUtilityXMLParser::GetRBGA(text.c_str(), r, g, b, a);
  return 0;
}
