#pragma once
// The host's side of collaboration: a message as one peer's view emitted it, handed to the replay of
// its name on another view. The name ends at the first blank; everything behind the blank is the
// data. Text messages come with length 0 (zero-terminated), the stream message with its length.
// Header-only, shared by the two-peer tests and the message fuzz target.
#include <cstring>
#include <string>

#include "core/ZBaseView.h"

namespace zvtest {

// False when no replay has that name.
inline bool ReplayPeerMessage(ZBaseView& view, const char* message, unsigned int length) {
  if (!message) return false;
  const std::size_t size = length ? length : std::strlen(message);
  std::size_t blank = 0;
  while (blank < size && message[blank] != ' ') ++blank;
  const std::string name(message, blank);
  const char* data = blank < size ? message + blank + 1 : message + size;
  const unsigned int n = static_cast<unsigned int>(blank < size ? size - blank - 1 : 0);
  if (name == "Z_SET_CAMERA") view.SetCameraFromMessage(data, n);
  else if (name == "Z_SET_WINDOW_COLOR") view.SetWindowColorFromMessage(data, n);
  else if (name == "Z_SET_HANDEDNESS") view.SetHandednessFromMessage(data, n);
  else if (name == "Z_SET_FONT_SIZE") view.SetFontSizeFromMessage(data, n);
  else if (name == "Z_SET_RENDERMODE") view.SetRenderModeFromMessage(data, n);
  else if (name == "Z_SELECT_ENTITY") view.SelectFromMessage(data, n);
  else if (name == "Z_DESELECT_ALL") view.DeSelectAllFromMessage(data, n);
  else if (name == "Z_DELETE_SELECTION_LIST") view.DeleteSelectionListFromMessage(data, n);
  else if (name == "Z_DELETE_BY_KEY") view.DeleteByKeyFromMessage(data, n);
  else if (name == "Z_SET_MODELLING_MATRIX") view.SetModellingMatrixFromMessage(data, n);
  else if (name == "Z_FLUSH_BASE_VIEW") view.FlushFromMessage(data, n);
  else if (name == "Z_INSERT_ZSF_DATA") view.InsertZSFDataFromMessage(data, n);
  else return false;
  return true;
}

}  // namespace zvtest
