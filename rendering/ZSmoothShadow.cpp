#include "rendering/ZSmoothShadow.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zelvar/zc.h"

void ZSmoothShadow::UnDefineAllShadowTextures(long modelKey) {
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "%ldshadow", modelKey);
  const size_t length = std::strlen(prefix);
  // Names are gathered first: undefining inside the search would disturb it. The name must begin
  // with the prefix, or model 5 would take the textures of model 15 with it.
  std::vector<std::string> names;
  char name[4096];
  ZC_Begin_Texture_Search();
  while (ZC_Find_Texture(name))
    if (std::strncmp(name, prefix, length) == 0) names.emplace_back(name);
  ZC_End_Texture_Search();
  for (const std::string& texture : names) ZC_UnDefine_Texture(texture.c_str());
}
