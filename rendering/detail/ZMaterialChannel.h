#pragma once
// The channels of a material definition file, in processing order.
#include <string>
#include <vector>

struct ZMaterialChannel {
  enum Kind : int { Shader = 1, Texture = 2, Cubemap = 3, Environment = 4, Light = 5 };
  int kind = 0;
  std::string source;
  bool hasSource = false;
  int index = -1;
  bool multitexture = false;
  float heightfield = 0.0f;
  std::string parameterizationSource, tweakables, color, options;
  bool hasParameterizationSource = false, hasTweakables = false, hasColor = false, hasOptions = false;
};

class ZMaterialChannelList {
 public:
  // Sorted by index; negative indices after all others in file order. False when the index is taken
  // (the channel is still placed, after its twin).
  bool Place(const ZMaterialChannel& channel);
  std::vector<ZMaterialChannel> channels;
};
