#ifndef ZELVAR_RENDER_SYSTEM_LINK_H
#define ZELVAR_RENDER_SYSTEM_LINK_H
// The system options the drivers read ("debug = (segment cost = s)", "event checker = p",
// "window size = (w, h)"), through the system's own show call.
#include <string>

namespace zelvar {
namespace render {

// The shown value of one system option; "" when unset.
std::string systemOption(const char* name);
bool systemOptionNumber(const char* name, double& out);
bool systemOptionPair(const char* name, double& a, double& b);

}  // namespace render
}  // namespace zelvar

#endif
