/*
 * Writes a small web page that shows a model through an ActiveX control and offers a download
 * link. FileOutputByKey takes the model's name from the output path and the size from the options,
 * Page builds the whole text in memory, and the output file is committed only once that text is
 * written. The page merely refers to a .zsf file of the same base name, which has to be produced
 * separately. Class id and download location are shared settings, to be set before the output
 * call.
 */
#include "io/ZIOUtilityHTML.h"

#include <cmath>
#include <string>

#include "core/ZDB.h"
#include "io/ZIOManager.h"
#include "io/detail/ZIOFileName.h"
#include "io/detail/ZIOOutputFile.h"

namespace {

// Shared by all instances of the handler and read each time Page runs, so a change affects every
// later page. Passing null to a setter empties the value.
std::string g_ClassId;
std::string g_Location;

// Each place a name reaches has its own escape: HTML text and attribute values, script strings, URLs.
std::string EscapeHtml(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Inside a double-quoted script string: backslashes, quotes and line ends escaped, and "</" broken so
// that the text cannot end the script element.
std::string EscapeScript(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\\' || c == '"' || c == '\'') out += '\\', out += c;
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '<' && i + 1 < s.size() && s[i + 1] == '/') out += "<\\";
    else out += c;
  }
  return out;
}

std::string EncodeUrl(const std::string& s) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned bytes keep c >> 4 within 0 to 15; a negative char would index outside hex. A space
  // becomes %20, and each byte of a multi-byte character is encoded separately.
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// For example 0.9 truncates to 0 and gives 50, 250 gives 100 and -5 gives 1. NaN is caught first
// because fmin would pass over it and return 1000, which would end as 100.
int Percent(float value) {
  // Truncated; 0 means "not given"; then limited to 1..100. Values beyond int are limited first.
  if (!(value == value)) return 50;
  const double v = std::fmax(-1000.0, std::fmin(1000.0, double(value)));
  int p = int(v);
  if (p == 0) p = 50;
  return p < 1 ? 1 : p > 100 ? 100 : p;
}

}  // namespace

ZIOUtilityHTML::ZIOUtilityHTML() { SetOutputOps(2); }
ZIOUtilityHTML::~ZIOUtilityHTML() = default;

void ZIOUtilityHTML::RegisterOutputHandlerTypes() {
  ZDB::GetZIOManager()->RegisterOutputHandler("html", this);
  ZDB::GetZIOManager()->RegisterOutputHandler("htm", this);
}

void ZIOUtilityHTML::SetControlClassId(const char* classId) { g_ClassId = classId ? classId : ""; }
void ZIOUtilityHTML::SetControlDownloadLocation(const char* location) { g_Location = location ? location : ""; }

std::string ZIOUtilityHTML::ModelName(const std::string& path) {
  // A backslash counts as a separator only when the path has no slash. Only the last extension is
  // removed: out/part.v2.html gives part.v2.
  size_t sep = path.rfind('/');
  if (sep == std::string::npos) sep = path.rfind('\\');
  std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

std::string ZIOUtilityHTML::Page(const std::string& model, int width, int height) {
  const std::string file = model + ".zsf";
  // Texts the script writes: first escaped for HTML, then for the script string that carries them.
  const std::string title = EscapeScript(EscapeHtml(model));
  const std::string fileText = EscapeScript(EscapeHtml(file));
  // The browser undoes these layers in reverse: script string, HTML attribute, then URL. Changing
  // the order of the calls would leave escapes visible or undone too early. The name my part.zsf
  // becomes my%20part.zsf here, while fileText keeps the space for display.
  const std::string fileUrl = EscapeScript(EscapeHtml(EncodeUrl(file)));
  const std::string classId = EscapeScript(EscapeHtml(g_ClassId));
  const std::string location = EscapeScript(EscapeHtml(g_Location));
  std::string p;
  p += "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n";
  p += "<meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\" />\n";
  p += "<script type=\"text/javascript\">\n//<![CDATA[\n";
  p += "var agent = navigator.userAgent.toLowerCase();\nvar platform = navigator.platform.toLowerCase();\n";
  p += "function browserCheck() {\n";
  p += "  if (agent.indexOf(\"msie\") != -1 && platform == \"win32\") {\n";
  p += "    document.write(\"<h2 align=\\\"center\\\"><font face=\\\"Arial, Helvetica, sans-serif\\\" "
       "color=\\\"#336699\\\">" + title + "<\\/font><\\/h2>\");\n";
  p += "    document.write(\"<object classid=\\\"" + classId + "\\\" codebase=\\\"" + location + "\\\" width=\\\"" +
       std::to_string(width) + "%\\\" height=\\\"" + std::to_string(height) + "%\\\">\");\n";
  // These values go into the script unescaped, so an entry added here must contain no quotes,
  // backslashes or markup characters.
  const char* const params[][2] = {{"AllowMenu", "1"},           {"AxisMode", "0"},
                                   {"HardwareAntialiasing", "1"}, {"AntialiasingLevel", "4"},
                                   {"DriverType", "opengl"},      {"FramerateType", "FramerateTarget"},
                                   {"FrameRate", "0.05"},         {"CullingThreshold", "150"}};
  p += "    document.write(\"<param name=\\\"Filename\\\" value=\\\"" + fileText + "\\\" />\");\n";
  for (const auto& param : params)
    p += std::string("    document.write(\"<param name=\\\"") + param[0] + "\\\" value=\\\"" + param[1] + "\\\" />\");\n";
  p += "    document.write(\"<\\/object>\");\n";
  p += "    document.write(\"<p>Download <a href=\\\"" + fileUrl + "\\\">" + fileText + "<\\/a><\\/p>\");\n";
  p += "  } else {\n";
  p += "    document.write(\"<h3>Zelvar ActiveX Control requires 32-bit Internet Explorer.<\\/h3>\");\n";
  p += "  }\n}\n//]]>\n</script>\n</head>\n";
  p += "<body bgcolor=\"#ffffff\" onload=\"browserCheck()\">\n</body>\n</html>\n";
  return p;
}

ZFileOutputResult ZIOUtilityHTML::FileOutputByKey(const wchar_t* name, long key, ZOutputHandlerOptions* options) {
  (void)key;
  if (!name) return OutputBadFileName;
  SetStartingOutput();
  const std::string path = zv_io::PathOf(name);
  const int width = options ? Percent(options->GetWindowWidth()) : 50;
  const int height = options ? Percent(options->GetWindowHeight()) : 50;
  zv_io::ZIOOutputFile file;
  // The chain stops at the first failure, so Commit is reached only after the whole text was
  // written. Success and failure both go on to SetFinishedOutput, which pairs with
  // SetStartingOutput; the null name returns before either.
  const bool ok = file.Open(path) && file.WriteText(Page(ModelName(path), width, height).c_str()) && file.Commit();
  if (!ok) ReportOutputInformation(("Cannot write the page " + path).c_str());
  SetFinishedOutput();
  return ok ? OutputOK : OutputFail;
}
